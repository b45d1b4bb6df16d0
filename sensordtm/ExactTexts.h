// While one lives on a thread, the pages of that thread write each number
// they read in full: as the shortest text that reads back as the very
// value the sensor gave (a single-precision value as the single it is),
// not with the decimals the page shows. A set reads its page so before it
// writes, so that a value asked that the page would print as the sensor's
// is still told from the sensor's when the two differ; and again after it,
// so that a value the sensor did not keep is named with the digits that
// tell it from the value asked.
#pragma once

#include "platform/com/bstr.h"

class ExactTexts {
public:
    ExactTexts();
    ~ExactTexts();
    ExactTexts(const ExactTexts&) = delete;
    ExactTexts& operator=(const ExactTexts&) = delete;

    static bool On();

private:
    bool m_was;
};
