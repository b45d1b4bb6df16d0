#include "DefaultErrorTexts.h"

CDefaultErrorTexts::~CDefaultErrorTexts() = default;

// The instance is one of the module's process-wide objects (ModuleObjects.cpp):
// filled when the module loads, only read afterwards, hence no lock.
