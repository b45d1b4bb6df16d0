// The sections of the sensor documentation report, in report order: one row
// per content page, with the progress position sent before it. A row
// without a page only moves the progress on.
#pragma once

#include "platform/com/bstr.h"

#include <vector>

class FileHandler;
class ViewManager;

struct ReportSection {
    using Export = void (*)(ViewManager&, FileHandler&);

    const wchar_t* progress; // sent before the page; null: none
    LONG viewId;             // 0: a progress step without a page
    // Generation letter the row is for ("M", "H"); null for every sensor.
    const wchar_t* generation;
    Export exportSection; // null: a progress step without a page
};

const std::vector<ReportSection>& ReportSections();
