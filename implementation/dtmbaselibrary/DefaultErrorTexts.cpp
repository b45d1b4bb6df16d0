#include "DefaultErrorTexts.h"

#include "DefaultErrorTextsImpl.h"

CDefaultErrorTexts::~CDefaultErrorTexts() = default;

namespace {
// Filled by static initialisation, before any thread runs framework code;
// only read afterwards, hence no lock.
CDefaultErrorTextsImpl g_defaultErrorTexts;
} // namespace

CDefaultErrorTexts* CDefaultErrorTexts::GetInstance() { return &g_defaultErrorTexts; }
