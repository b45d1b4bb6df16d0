#include "ICommCore.h"

ICommCore::~ICommCore() = default;
