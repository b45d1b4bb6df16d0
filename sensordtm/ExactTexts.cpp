/*
 * Each guard restores the flag it found, so guards can nest.
 */
#include "ExactTexts.h"

namespace {

thread_local bool t_exact = false;

} // namespace

ExactTexts::ExactTexts() : m_was(t_exact) { t_exact = true; }

ExactTexts::~ExactTexts() { t_exact = m_was; }

bool ExactTexts::On() { return t_exact; }
