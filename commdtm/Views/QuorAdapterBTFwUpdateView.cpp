/*
 * Shows and runs the firmware update of a serially connected adapter, reading whatever differs
 * between adapters from m_variant. The public constructor fills in the Bluetooth values, and a
 * derived class hands its own to the protected one. Discard loads the remembered path into both
 * records, and Commit asks for confirmation before the command set gets the file.
 */
#include "QuorAdapterBTFwUpdateView.h"

#include "ICoreServices.h"
#include "LanguageSupport.h"
#include "QuorAdapterBTFunction.h"
#include "UILayoutDescription.h"

QuorAdapterBTFwUpdateView::QuorAdapterBTFwUpdateView(ViewManager& views)
    : QuorAdapterBTFwUpdateView(views, {kViewId, 281, L"QuorAdapterBTFwUpdateViewGetAppLayout01", false, L"BT", L"fwQuorAdapterBT"})
{
}

QuorAdapterBTFwUpdateView::QuorAdapterBTFwUpdateView(ViewManager& views, const Variant& variant)
    : FirmwarePage(views, L"QuorAdapterBTFwUpdateView"), m_variant(variant)
{
    m_stored.choice = L"select";
    m_edited = m_stored;
}

QuorAdapterBTFwUpdateView::~QuorAdapterBTFwUpdateView() = default;

std::vector<_bstr_t> QuorAdapterBTFwUpdateView::OfferedChoices() { return {L"select", L"update"}; }

_bstr_t QuorAdapterBTFwUpdateView::GetAppLayout()
{
    // The control ids run on from here: with 281 the caption is 281 and the choice and path start
    // at 282; the radio page, with 291, puts its notice at 294.
    const ULONG first = m_variant.firstControl;
    CUILayoutDescription layout;
    layout.AddGenericView(m_variant.viewId, 0, false, 0);
    layout.AddCaptionControl(first, CLanguageSupport::GetInstance()->GetText(m_variant.captionKey));
    AddChoiceAndPath(layout, first + 1, L"GetAppLayout02", L"GetAppLayout03", {{T(L"GetAppLayout04"), L"update"}}, L"GetAppLayout05");
    if (m_variant.notice) {
        layout.AddStaticTextControl(first + 3, L"attention", T(L"GetAppLayout06"));
        layout.SetOverwriteSize(360, 60);
    }
    return layout.GetXml();
}

bool QuorAdapterBTFwUpdateView::UpdateViewData() { return SendChoiceAndPath(true, L"GetAppLayout02Tooltip", L"GetAppLayout05Tooltip"); }

bool QuorAdapterBTFwUpdateView::OnValueChange(const _bstr_t& tag, const _bstr_t& value) { return ChoiceOrPathChange(tag, value); }

void QuorAdapterBTFwUpdateView::Discard()
{
    // The settings are read before the lock is taken, so it covers just the two records. Copying
    // the whole stored record also drops an edited choice.
    const _bstr_t remembered = ReadRememberedPath(m_variant.settingsKey, kDefaultBinPath);
    std::lock_guard<std::mutex> guard(m_lock);
    m_stored.filePath = remembered;
    m_edited = m_stored;
}

void QuorAdapterBTFwUpdateView::Commit()
{
    ApplyChoice(m_variant.settingsKey, 4, [this](const FirmwareImage& edited, LONG& code) {
        // A declined question returns false before the link is used. After FwUpdate the lambda
        // returns true even for a failure, which `code` then carries.
        if (!Confirmed(kExclamation, L"Commit01", L"Commit03"))
            return false;
        ICoreServices& core = Core();
        const CommandResult result = QuorAdapterBTFunction(core, core.GetLink()).FwUpdate(edited.filePath, m_variant.adapterKind);
        code = result.code;
        ShowResult(result, L"Commit04",
                   {{0, L"Commit05"}, {2, L"Commit07"}, {5, L"Commit08"}, {6, L"Commit09"}, {56, L"Commit10"},
                    {4, L"Commit11"}},
                   L"Commit12");
        return true;
    });
}
