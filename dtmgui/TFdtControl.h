// The COM object of a user-interface control, generic over its own class
// T, its edit model, its default dual interface IDefault (no methods of
// its own) and its class id: an in-place ActiveX control made from dialog
// 104, window-only, whose host part binds it to a DTM. The two controls
// (the communication DTM's and the device DTM's) differ only in these.
#pragma once

#include "ControlTemplates.h"
#include "FdtActiveXImpl.h"

#include "platform/com/atlcom.h"
#include "platform/com/dispatch.h"
#include "platform/fdt/fdtcontrol.h"
#include "platform/fdt/satellite.h"
#include "platform/ui/atlui.h"
#include "platform/ui/oleidl.h"

// The OLE status flags of the controls: recompose on resize, cannot link
// inside, inside-out, activate when visible, set client site first.
inline constexpr DWORD kControlMiscStatus = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                                            OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
// The five flags are separate bits, so OR equals their sum: 1 + 16 + 128 + 256 + 131072 = 131473.
// The check stops the build if a flag is added, dropped or defined differently, since this number
// is what containers receive from GetMiscStatus.
static_assert(kControlMiscStatus == 131473);

// A container normally gives the site through SetClientSite, activates through DoVerb, which
// creates the window, and ends with Close; FinalRelease cleans up whatever is left. T must supply
// a static ProgId(). Binding to the DTM is left to CFdtActiveXImpl, which reaches back into this
// class through GetControlUnknown and GetHostWindow.
template <class T, class TEditModelClass, class IDefault, const CLSID* pclsid>
class TFdtControl : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<T, pclsid>,
                    public CEarlyBoundDual<IDefault>,
                    public IPersistStreamInit,
                    public IOleControl,
                    public IOleObject,
                    public IOleInPlaceActiveObject,
                    public IViewObjectEx,
                    public IOleInPlaceObjectWindowless,
                    public ISupportErrorInfo,
                    public IPersistStorage,
                    public ISpecifyPropertyPages,
                    public IQuickActivate,
                    public CFdtActiveXImpl,
                    public IDataObject,
                    public IProvideClassInfo2,
                    public CDialogImpl<T>,
                    public CEarlyBoundDual<IUpdateUI>,
                    public CEarlyBoundDual<IDtmActiveXControl> {
public:
    enum { IDD = controltemplates::kControl };

    // Several bases derive from IDispatch, so a plain entry for it would be ambiguous; the map
    // settles on the IUpdateUI branch. A late-bound caller therefore reaches Update, while Init
    // and PrepareToRelease need a query for IDtmActiveXControl. The older view, window and
    // persistence interfaces are likewise routed through one chosen derived interface.
    BEGIN_COM_MAP(TFdtControl)
        COM_INTERFACE_ENTRY(IDefault)
        COM_INTERFACE_ENTRY2(IDispatch, IUpdateUI)
        COM_INTERFACE_ENTRY(IViewObjectEx)
        COM_INTERFACE_ENTRY2(IViewObject2, IViewObjectEx)
        COM_INTERFACE_ENTRY2(IViewObject, IViewObjectEx)
        COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
        COM_INTERFACE_ENTRY2(IOleInPlaceObject, IOleInPlaceObjectWindowless)
        COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceObjectWindowless)
        COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
        COM_INTERFACE_ENTRY(IOleControl)
        COM_INTERFACE_ENTRY(IOleObject)
        COM_INTERFACE_ENTRY(IPersistStreamInit)
        COM_INTERFACE_ENTRY2(IPersist, IPersistStreamInit)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
        COM_INTERFACE_ENTRY(IQuickActivate)
        COM_INTERFACE_ENTRY(IPersistStorage)
        COM_INTERFACE_ENTRY(IDataObject)
        COM_INTERFACE_ENTRY2(IProvideClassInfo, IProvideClassInfo2)
        COM_INTERFACE_ENTRY(IProvideClassInfo2)
        COM_INTERFACE_ENTRY(IUpdateUI)
        COM_INTERFACE_ENTRY(IDtmActiveXControl)
    END_COM_MAP()

    // The host part's messages first, then the dialog's own handling.
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD msgMapId = 0) override
    {
        // There is only the main message map; alternate map numbers are never handled here.
        if (msgMapId != 0)
            return FALSE;
        if (this->ProcessHostMessage(hWnd, uMsg, wParam, lParam, lResult))
            return TRUE;
        // Notifications of the bars come back to them (their commands and
        // clicks are theirs to handle).
        BOOL handled = TRUE;
        // Reflection clears the flag for messages that are not notifications of a child, so FALSE
        // goes back and default dialog processing still takes place.
        lResult = platform::atl::ReflectNotifications(hWnd, uMsg, wParam, lParam, handled);
        return handled;
    }

    TFdtControl()
    {
        // The natural extent: dialog 104 in HIMETRIC units.
        const LONG units = GetDialogBaseUnits();
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height. With base units of 8 by 16 pixels, 100 units make 200 pixels either
        // way, which are then converted to HIMETRIC.
        m_extent.cx = PixelsToHimetric(MulDiv(controltemplates::kControlWidth, LOWORD(units), 4));
        m_extent.cy = PixelsToHimetric(MulDiv(controltemplates::kControlHeight, HIWORD(units), 8));
    }

    HRESULT FinalConstruct()
    {
        // The base receives the address of a member of this object, so the edit model needs no
        // freeing, but the base must not use it once destruction has begun.
        this->SetProgId(T::ProgId());
        this->SetEditModel(&m_editModel);
        return S_OK;
    }
    void FinalRelease()
    {
        // This runs before any destructor, while the edit model and the virtual functions are
        // still intact. The DTM is let go first, then the window is destroyed, because messages
        // sent during destruction still arrive at this object.
        this->ForgetDtm();
        if (this->m_hWnd)
            this->DestroyWindow();
        m_site.Release();
    }

    // CFdtActiveXImpl
    CComPtr<IUnknown> GetControlUnknown() override
    {
        CComPtr<IUnknown> unknown;
        // The query writes straight into the smart pointer, which thereby owns the one reference
        // added. E_NOINTERFACE gives an empty pointer; any other failure is thrown as a COM error,
        // so callers must expect an exception.
        const HRESULT hr = this->GetUnknown()->QueryInterface(uuidof<IUnknown>(), reinterpret_cast<void**>(&unknown.p));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            _com_issue_error(hr);
        return unknown;
    }
    HWND GetHostWindow() override { return this->m_hWnd; }

    TEditModelClass& EditModel() { return m_editModel; }

    // IDtmActiveXControl
    HRESULT STDMETHODCALLTYPE Init(BSTR systemTag, BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override
    {
        // The class name in front is required: an unqualified call would find this override again
        // and recurse without end. The same holds for PrepareToRelease and Update.
        return CFdtActiveXImpl::Init(systemTag, functionCall, dtm, result);
    }
    HRESULT STDMETHODCALLTYPE PrepareToRelease(VARIANT_BOOL* result) override { return CFdtActiveXImpl::PrepareToRelease(result); }
    // IUpdateUI
    HRESULT STDMETHODCALLTYPE Update(LONG kind, VARIANT data) override { return CFdtActiveXImpl::Update(kind, data); }

    // ISupportErrorInfo
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override { return riid == uuidof<IDefault>() ? S_OK : S_FALSE; }

    // IPersist, IPersistStreamInit, IPersistStorage: the control keeps no
    // state of its own.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        if (!clsid)
            return E_POINTER;
        *clsid = *pclsid;
        return S_OK;
    }
    // One override answers for both the stream and the storage interface, as their signatures
    // match. S_FALSE means nothing has changed since the last save.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        // Zero bytes agrees with Save, which writes nothing.
        size->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }

    // IOleControl
    HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL) override { return S_OK; }

    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override
    {
        // The smart pointer takes a reference on the new site and drops the one on the old;
        // passing null just releases it.
        m_site = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override
    {
        if (!site)
            return E_POINTER;
        *site = m_site;
        // The raw pointer copy adds no reference, so the caller's is added here. Without a site
        // the caller gets null and still S_OK.
        if (*site)
            (*site)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override
    {
        // The save option is ignored because there is no state to save. The DTM is detached while
        // the window still exists; closing an inactive control skips the window part.
        this->DetachDtm();
        InPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) override
    {
        // UI activation is treated as plain in-place activation. Verbs not listed, such as
        // OLEIVERB_OPEN, return OLEOBJ_S_INVALIDVERB, which is a success code, so FAILED does not
        // catch it.
        switch (verb) {
        case OLEIVERB_PRIMARY:
        case OLEIVERB_SHOW:
        case OLEIVERB_INPLACEACTIVATE:
        case OLEIVERB_UIACTIVATE:
            // The site passed with the verb takes precedence over the stored one.
            return InPlaceActivate(activeSite ? activeSite : m_site.p, parent, position);
        case OLEIVERB_HIDE:
            // Hiding keeps the window and the active flag, so a later show verb only positions and
            // shows it again.
            if (this->m_hWnd)
                this->ShowWindow(SW_HIDE);
            return S_OK;
        default:
            return OLEOBJ_S_INVALIDVERB;
        }
    }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD aspect, SIZEL* size) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (!size)
            return E_POINTER;
        // The size is kept in HIMETRIC even without a window, and InPlaceActivate uses it when no
        // rectangle is given. A width of 2540 is one inch, or 96 pixels at 96 dpi.
        m_extent = *size;
        if (this->m_hWnd)
            this->SetWindowPos(nullptr, 0, 0, HimetricToPixels(size->cx), HimetricToPixels(size->cy), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, SIZEL* size) override
    {
        if (aspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        if (!size)
            return E_POINTER;
        *size = m_extent;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override
    {
        if (!status)
            return E_POINTER;
        *status = kControlMiscStatus;
        return S_OK;
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = this->m_hWnd;
        // Before activation and after deactivation the caller receives a null handle together with
        // E_FAIL.
        return this->m_hWnd ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override
    {
        if (!m_inPlaceActive)
            return S_OK;
        // The flag is cleared before the window goes and the site is told, so a nested call from
        // either returns at once and the site is notified only once.
        m_inPlaceActive = false;
        if (this->m_hWnd)
            this->DestroyWindow();
        if (CComQIPtr<IOleInPlaceSite> site{m_site.p})
            site->OnInPlaceDeactivate();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override
    {
        if (!position)
            return E_POINTER;
        // The clipping rectangle is not used, and the stored extent stays as it was.
        if (this->m_hWnd)
            this->MoveWindow(position, TRUE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }
    // IOleInPlaceObjectWindowless: the control always has a window.
    HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }

    // IOleInPlaceActiveObject
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

    // IViewObject2
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD aspect, LONG, void*, LPSIZEL size) override { return GetExtent(aspect, size); }

    // IProvideClassInfo2: the control has no outgoing interface.
    HRESULT STDMETHODCALLTYPE GetGUID(DWORD, GUID* guid) override
    {
        // The GUID is cleared even though the call fails, so the caller never reads an undefined
        // value.
        if (guid)
            *guid = GUID_NULL;
        return E_NOTIMPL;
    }

    bool IsInPlaceActive() const { return m_inPlaceActive; }

private:
    // Creates the control window in the container's window: the parent
    // given, or the in-place site's window.
    HRESULT InPlaceActivate(IOleClientSite* site, HWND parent, LPCRECT position)
    {
        // The query yields null for a missing site or one without in-place support; activation
        // then depends on the parent passed in.
        CComQIPtr<IOleInPlaceSite> inPlace{site};
        // An already active control skips creation and is only moved and shown.
        if (!m_inPlaceActive) {
            if (inPlace) {
                // S_FALSE is a refusal too, hence the comparison with S_OK instead of a FAILED
                // test.
                if (inPlace->CanInPlaceActivate() != S_OK)
                    return E_FAIL;
                if (!parent)
                    inPlace->GetWindow(&parent);
            }
            if (!parent)
                return E_INVALIDARG;
            if (inPlace)
                inPlace->OnInPlaceActivate();
            // A window that already exists is reused.
            if (!this->m_hWnd && !this->Create(parent))
                return E_FAIL;
            m_inPlaceActive = true;
        }
        if (position)
            this->MoveWindow(position, TRUE);
        else
            this->SetWindowPos(nullptr, 0, 0, HimetricToPixels(m_extent.cx), HimetricToPixels(m_extent.cy),
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        this->ShowWindow(SW_SHOW);
        return S_OK;
    }

    TEditModelClass m_editModel;
    // Holds a reference until the site is replaced or FinalRelease runs.
    CComPtr<IOleClientSite> m_site;
    // In HIMETRIC, not pixels; convert before passing it to window functions.
    SIZEL m_extent{0, 0};
    // Tells activation, not visibility: it stays true while the window is hidden.
    bool m_inPlaceActive = false;
};
