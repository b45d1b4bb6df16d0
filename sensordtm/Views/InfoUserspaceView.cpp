/*
 * Lays out, labels and guards the 32 user-space texts, with the operator level deciding what is
 * shown and editable. Order alone fixes the sequence, so the page and the report list the same
 * entries in the same order. After a write, the measuring-point text is read back and stored in
 * the shared sensor identity under the identity's lock.
 */
#include "InfoUserspaceView.h"

#include "AutoLock.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "UILayoutDescription.h"
#include "ViewManager.h"

#include <cwchar>
#include <exception>

namespace {

constexpr int kEntries = 32;
constexpr int kFirstRegister = 1536;
constexpr int kMeasuringPoint = 8;
constexpr ULONG kFirstControlId = 5311;

_bstr_t T(const wchar_t* number) { return TranslateText(_bstr_t(L"InfoUserspaceViewGetAppLayout") + _bstr_t(number)); }

bool Among(const _bstr_t& level, std::initializer_list<const wchar_t*> levels)
{
    for (const wchar_t* l : levels)
        if (level == l)
            return true;
    return false;
}

bool SeesAll(const _bstr_t& level) { return Among(level, {L"D", L"H"}); }

} // namespace

InfoUserspaceView::InfoUserspaceView(ViewManager& viewManager)
    : TextEntriesView(viewManager, {kEntries, kFirstRegister, L"userspaceInfo", false})
{
}

bool InfoUserspaceView::IsEditable(int entry, const _bstr_t& level) const
{
    // Each block of four entries drops one more level: 0 to 3 are open at every level, 8 to 11
    // need "S", "D" or "H", and 16 and up need "H".
    if (entry < 4)
        return true;
    if (entry < 8)
        return Among(level, {L"A", L"S", L"D", L"H"});
    if (entry < 12)
        return Among(level, {L"S", L"D", L"H"});
    if (entry < 16)
        return SeesAll(level);
    return level == L"H";
}

_bstr_t InfoUserspaceView::TooltipKey(int entry) const
{
    if (entry == kMeasuringPoint)
        return L"InfoUserspaceViewGetAppLayout1XTooltip";
    if (entry >= 16 && entry <= 19)
        return L"InfoUserspaceViewGetAppLayout2XTooltip";
    return L"InfoUserspaceViewGetAppLayout0XTooltip";
}

_bstr_t InfoUserspaceView::Label(int entry) const
{
    wchar_t number[8];
    if (entry == kMeasuringPoint)
        return T(L"12");
    if (entry >= 16 && entry <= 19) {
        // Entries 16 to 19 have captions of their own, keys "22" to "25".
        std::swprintf(number, 8, L"%02d", entry + 6);
        return T(number);
    }
    // The free texts share one caption and are numbered from 1: entry 0 ends in "01", entry 31 in
    // "32".
    std::swprintf(number, 8, L"%02d", entry + 1);
    return T(L"01") + _bstr_t(L" ") + _bstr_t(number);
}

int InfoUserspaceView::ReadCount(const _bstr_t& level) const { return SeesAll(level) ? 32 : 28; }

std::vector<int> InfoUserspaceView::Order(const _bstr_t& level) const
{
    // These five come first, and the loop skips them so that no entry is listed twice. The result
    // has 32 entries, or 28 at levels that do not see the last four.
    std::vector<int> order{kMeasuringPoint, 16, 17, 18, 19};
    for (int i = 0; i < ReadCount(level); ++i)
        if (i != kMeasuringPoint && (i < 16 || i > 19))
            order.push_back(i);
    return order;
}

_bstr_t InfoUserspaceView::GetAppLayout()
{
    const _bstr_t level = OperatorLevel();
    const _bstr_t group = TranslateText(L"InfoViewGetAppLayout01") + _bstr_t(L": ");
    CUILayoutDescription layout;
    layout.AddGenericView(kViewId, 0, false, 0);
    const std::vector<int> order = Order(level);
    for (std::size_t n = 0; n < order.size(); ++n) {
        // Each group opens with its caption: the measuring point, the
        // entries 16 to 19, then the free texts.
        if (n == 0)
            layout.AddCaptionControl(5301, group + T(L"11"));
        else if (n == 1)
            layout.AddCaptionControl(5302, group + T(L"21"));
        else if (n == 5)
            layout.AddCaptionControl(5303, group + T(L"01"));
        // Control ids follow the entry and not its position: entry 8 is control 5319 although it
        // is listed first.
        const int i = order[n];
        layout.AddTextControl(kFirstControlId + static_cast<ULONG>(i), Tag(i), Label(i), 0, false);
    }
    return layout.GetXml();
}

void InfoUserspaceView::ExportDocumentation(FileHandler& report) { ExportEntries(report, Order(OperatorLevel())); }

void InfoUserspaceView::AfterWrite()
{
    // A failed read back leaves the identity as it was; the silent
    // verification runs all the same.
    std::exception_ptr failure;
    try {
        // The register is 1536 + 8 * 8 = 1600. Reading before the identity lock is taken keeps bus
        // traffic out of the locked section.
        const _bstr_t measuringPoint = m_modbus.ReadRegisters(kFirstRegister + 8 * kMeasuringPoint, 8).GetString(16);
        CAutoLock lock(GetCore()->GetSensorIdentityLock());
        m_sensorIdentity->userSpace8 = measuringPoint;
    } catch (...) {
        failure = std::current_exception();
    }
    m_modbus.VerifySensor(false);
    if (failure)
        std::rethrow_exception(failure);
}
