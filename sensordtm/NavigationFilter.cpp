/*
 * Turns what is known of the connected sensor into the ordered list of pages for the navigation
 * tree. Entries gathers the sensor's values into one Facts, then walks the constant table kRows
 * once from top to bottom and keeps the rows whose condition accepts them. A row's place in the
 * table decides both its position in the tree and its parent, so rows cannot be reordered freely.
 * Nothing is kept between calls.
 */
#include "NavigationFilter.h"

#include <initializer_list>
#include <string>

const wchar_t* const NavigationFilter::kLabelKeyPrefix = L"ViewManagerGetNavigationLayout";

namespace {

// What the conditions look at.
struct Facts {
    std::wstring T; // type code
    std::wstring G; // generation letter
    ULONG N;        // identification number
    std::wstring L; // operator level letter
    // The generations test different bits for the same page: 4100 needs 0x1 with "M" but 0x2 with
    // "H", and 4300 needs 0x20 against 0x40.
    ULONG C;        // calibration point mask
    ULONG I;        // interface word
    LONG D;         // device-type index (2: Bluetooth)
    bool marker;    // the marker file exists

    // Compares characters exactly, so case matters; an empty list gives false.
    bool Type(std::initializer_list<const wchar_t*> codes) const
    {
        for (const wchar_t* code : codes)
            if (T == code)
                return true;
        return false;
    }
    bool Level(std::initializer_list<const wchar_t*> levels) const
    {
        for (const wchar_t* level : levels)
            if (L == level)
                return true;
        return false;
    }
};

// Fills the condition of unconditional rows, so Entries can call every row's condition without a
// null test.
bool Always(const Facts&) { return true; }

// The number counts only for generation "M": a "YVK" at level "D" gets these pages from 42 on,
// while 41 still gets page 4400 instead. At level "H" page 4400 stays beside them.
bool SensingPages(const Facts& f)
{
    return f.Type({L"YVK", L"VQY"}) && f.Level({L"D", L"H"}) && (f.G == L"H" || (f.G == L"M" && f.N >= 42));
}

struct Row {
    LONG viewId;
    bool child;
    // Not always the view's own number: view 4100 can carry key 4120 with suffix " 1", and view
    // 2300 key 2200 with " 2".
    const wchar_t* key; // number after the key prefix
    const wchar_t* suffix;
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing, so a new condition needs its input in Facts.
    bool (*when)(const Facts&);
};

// The tree in order; a child row belongs to the last top row above it.
const Row kRows[] = {
    {1000, false, L"1000", L"", Always},
    {1030, true, L"1030", L"", Always},
    {1010, true, L"1010", L"", Always},
    {1020, true, L"1020", L"", Always},
    {1800, true, L"1800", L"", SensingPages},
    {1850, true, L"1850", L"", SensingPages},
    {1900, true, L"1900", L"", [](const Facts& f) { return f.L == L"H" && (!(f.T == L"YVK" || f.D == 2) || f.G == L"H"); }},

    {4000, false, L"4000", L"", Always},
    {4100, true, L"4100", L"", [](const Facts& f) { return f.G == L"M" && (f.C & 0x1) && f.Type({L"YVK", L"QJT"}); }},
    {4100, true, L"4120", L" 1", [](const Facts& f) { return f.G == L"M" && (f.C & 0x1) && !f.Type({L"YVK", L"QJT"}); }},
    {4200, true, L"4200", L"", [](const Facts& f) { return f.G == L"M" && (f.C & 0x2) && f.Type({L"YVK", L"QJT"}); }},
    {4200, true, L"4120", L" 2", [](const Facts& f) { return f.G == L"M" && (f.C & 0x2) && !f.Type({L"YVK", L"QJT"}); }},
    {4300, true, L"4300", L"", [](const Facts& f) { return f.G == L"M" && (f.C & 0x20); }},
    {4400, true, L"4400", L"", [](const Facts& f) { return f.G == L"M" && (f.T != L"YVK" || f.L == L"H" || (f.L == L"D" && f.N <= 41)); }},
    {4500, true, L"4500", L"", [](const Facts& f) { return f.G == L"M" && f.T != L"YVK"; }},
    {4600, true, L"4600", L"", [](const Facts& f) { return f.G == L"M" && f.T != L"YVK"; }},
    {4100, true, L"4100", L"", [](const Facts& f) { return f.G == L"H" && (f.C & 0x2) && f.Type({L"YVK", L"VQY"}); }},
    {4100, true, L"4120", L" 1", [](const Facts& f) { return f.G == L"H" && (f.C & 0x2) && !f.Type({L"YVK", L"VQY"}); }},
    {4200, true, L"4200", L"", [](const Facts& f) { return f.G == L"H" && (f.C & 0x4) && f.T == L"YVK"; }},
    {4200, true, L"4220", L"", [](const Facts& f) { return f.G == L"H" && (f.C & 0x4) && f.T != L"YVK"; }},
    {4300, true, L"4300", L"", [](const Facts& f) { return f.G == L"H" && (f.C & 0x40); }},
    {4400, true, L"4400", L"", [](const Facts& f) { return f.G == L"H"; }},
    {4500, true, L"4500", L"", [](const Facts& f) { return f.G == L"H"; }},
    {4600, true, L"4600", L"", [](const Facts& f) { return f.G == L"H"; }},

    {3000, false, L"3000", L"", Always},
    {3010, true, L"3010", L"", Always},
    {3020, true, L"3020", L"", [](const Facts& f) { return f.T == L"YVK" && f.G == L"M" && f.D != 2; }},
    {3700, true, L"3700", L"", Always},
    {3800, true, L"3800", L"", Always},

    {2000, false, L"2000", L"", Always},
    {2100, true, L"2100", L"", [](const Facts& f) { return f.G == L"M"; }},
    {2200, true, L"2200", L" 1", [](const Facts& f) { return f.G == L"M" && (f.I & 0x1); }},
    {2300, true, L"2200", L" 2", [](const Facts& f) { return f.G == L"M" && (f.I & 0x2); }},
    {2400, true, L"2400", L" 1", [](const Facts& f) { return f.G == L"M" && (f.I & 0x80000000u); }},
    {2500, true, L"2400", L" 2", [](const Facts& f) { return f.G == L"M" && (f.I & 0x40000000u); }},
    {2200, true, L"2200", L"", [](const Facts& f) { return f.G == L"H"; }},
    {2600, true, L"2600", L"", [](const Facts& f) { return f.L == L"H"; }},

    {5000, false, L"5000", L"", Always},
    {5100, true, L"5100", L"", Always},
    {5200, true, L"5200", L"", Always},
    {5300, true, L"5300", L"", Always},

    {6000, false, L"6000", L"", Always},
    {6100, true, L"6100", L"", Always},
    {6200, true, L"6200", L"", [](const Facts& f) { return f.Level({L"S", L"D", L"H"}); }},
    {6300, true, L"6300", L"",
     [](const Facts& f) {
         // The threshold depends on the type: 41 for "YVK", 14 for the five listed types. "VQY" of
         // generation "M" matches neither line; generation "H" needs no number.
         return (f.G == L"M" && f.T == L"YVK" && f.N >= 41) ||
                (f.G == L"M" && f.Type({L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ"}) && f.N >= 14) || f.G == L"H";
     }},
    {6400, true, L"6400", L"", [](const Facts& f) { return f.Level({L"S", L"D", L"H"}); }},
    {6500, true, L"6500", L"", Always},
    {6600, true, L"6600", L"", [](const Facts& f) { return f.marker; }},
};

} // namespace

// Several rows share a view id, but their conditions exclude one another by generation or type, so
// an id appears at most once in the result.
std::vector<NavigationFilter::Entry> NavigationFilter::Entries(const SensorIdentity& identity, LONG deviceTypeIndex, bool markerFile)
{
    std::vector<Entry> entries;
    const _bstr_t prefix(kLabelKeyPrefix);
    // Must come before the table, whose unconditional rows would otherwise appear without a
    // sensor.
    if (identity.typeCode.length() == 0) {
        entries.push_back({9000, 0, prefix + _bstr_t(L"9000"), L""});
        return entries;
    }
    // Values are matched by position, so they must follow the member order of Facts; swapping
    // neighbours of one type, such as the two masks, would still compile.
    const Facts facts{identity.typeCode.str(),
                      identity.generation.str(),
                      identity.identificationNumber,
                      identity.operatorLevel.str(),
                      identity.calibrationPointMask,
                      identity.interfaceWord,
                      deviceTypeIndex,
                      markerFile};
    LONG group = 0;
    for (const Row& row : kRows) {
        // Set before the condition is tested. The top rows are all unconditional, so the parent a
        // child names is in the result.
        if (!row.child)
            group = row.viewId;
        if (!row.when(facts))
            continue;
        // Row 1030 gets parent 1000, row 1000 gets 0. The suffix points to a string literal and
        // stays valid after the return.
        entries.push_back({row.viewId, row.child ? group : 0, prefix + _bstr_t(row.key), row.suffix});
    }
    return entries;
}
