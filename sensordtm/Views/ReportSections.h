// The sections of the sensor documentation report, in report order: one row
// per content page, with the progress position sent before it. A page
// that is not built yet has its row without an export function: its
// progress is still sent, its section is missing. Building a page means
// filling in its row.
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
    Export exportSection; // null: the page is not built yet
};

const std::vector<ReportSection>& ReportSections();
