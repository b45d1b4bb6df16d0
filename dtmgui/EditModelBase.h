// What every edit model needs: the DTM's services, the texts, the user-level
// rule for editing and the page-state summary. Every UI event is answered
// "not handled" here; the DTM-specific edit models override what they use.
#pragma once

#include "IDTMServicesEx.h"
#include "IUIEditModel.h"
#include "IUIEventCallback.h"

#include "platform/com/comerror.h"
#include "platform/com/comptr.h"
#include "platform/fdt/satellite.h"

#include <vector>

class CEditModelBase : public IUIEditModel, public IUIEventCallback {
public:
    CEditModelBase() = default;
    CEditModelBase(const CEditModelBase&) = delete;
    CEditModelBase& operator=(const CEditModelBase&) = delete;

    // IUIEditModel
    void OnUpdateUI(LONG, const _bstr_t&) override {}
    void Attach(IUIController* controller, ITextResource* texts, IUnknown* dtm, const _bstr_t& systemTag, const _bstr_t& progId) override;
    void Initialize() override {}
    void ReleaseDtm() override;
    bool ProcessEvent(CUIEventBase& event) override;
    void OnHelpRequest(ULONG, ULONG) override {}
    void SetFunctionCall(const _bstr_t& functionCall) override { m_functionCall = functionCall; }
    void SetUserLevel(const _bstr_t& userLevel) override { m_userLevel = userLevel; }
    // Editing needs the data-set lock and a user level other than "observer".
    bool IsEditAllowed() override;
    bool CanClose() override { return true; }
    void UpdateModificationState(LONG unused) override;

    // IUIEventCallback: nothing is handled.
    bool OnAction(CActionEvent&) override { return false; }
    bool OnViewActivated(CViewActivatedEvent&) override { return false; }
    bool OnViewRequest(CViewRequestEvent&) override { return false; }
    bool OnBitEnumSet(CBitEnumSetEvent&) override { return false; }
    bool OnComboBoxSet(CComboBoxSetEvent&) override { return false; }
    bool OnTextDataSet(CTextDataSetEvent&) override { return false; }
    bool OnOptionSet(COptionSetEvent&) override { return false; }
    bool OnStatusAreaEvent(CStatusAreaEvent&) override { return false; }
    bool OnViewChanging(CViewChangingEvent&) override { return false; }

    // The DTM's services with a reference added; null when it lacks them.
    CComPtr<IDTMBaseServices> GetDtm() const { return m_baseServices; }
    IUIController* GetController() const { return m_controller; }
    ITextResource* GetTextResource() const { return m_textResource; }
    const _bstr_t& GetSystemTag() const { return m_systemTag; }
    const _bstr_t& GetProgId() const { return m_progId; }
    const _bstr_t& GetFunctionCall() const { return m_functionCall; }

    // The file of a path relative to the control module's folder.
    static _bstr_t GetResourcePath(const _bstr_t& relativePath);
    // The fields of a line the DTM joined with ";" (platform::JoinFields),
    // each as the DTM gave it; empty fields count, an empty text is one
    // empty field.
    static std::vector<_bstr_t> SplitFields(const _bstr_t& text);
    // The maker's web address behind the logo.
    static constexpr const wchar_t* kMakerWebAddress = L"https://talvoren.example/";

protected:
    // The DTM's private interface I, queried from its services: E_NOINTERFACE
    // or no services raise E_POINTER, any other failure its own result.
    template <class I>
    CComPtr<I> QueryPrivate() const
    {
        CComPtr<I> itf;
        if (m_baseServices) {
            const HRESULT hr = m_baseServices->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&itf.p));
            if (FAILED(hr) && hr != E_NOINTERFACE)
                _com_issue_error(hr);
        }
        if (!itf)
            _com_issue_error(E_POINTER);
        return itf;
    }
    // Raises the failure of a private-interface call with its error object.
    template <class I>
    static void Check(HRESULT hr, I* itf)
    {
        if (FAILED(hr))
            _com_issue_errorex(hr, itf, uuidof<I>());
    }
    // Asks the DTM to close the control (its close key is the system tag).
    void RequestClose();

private:
    IUIController* m_controller = nullptr;
    CComPtr<IDTMServicesEx> m_services;
    CComPtr<IDTMBaseServices> m_baseServices;
    _bstr_t m_systemTag = L"";
    ITextResource* m_textResource = nullptr;
    _bstr_t m_functionCall = L"";
    _bstr_t m_userLevel = L"";
    _bstr_t m_progId = L"";
};
