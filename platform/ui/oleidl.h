// The object-linking interfaces through which a container hosts a control
// in place: client site, in-place site, the control's OLE object, window,
// in-place object and view interfaces, and the constants of these calls.
//
// Only the methods that a container or control here calls are declared;
// the other interfaces that a control answers to (data transfer, storage
// persistence, property pages, quick activation, class information) are
// declared with their identities so that QueryInterface can answer them,
// and their methods are not modelled.
#pragma once

#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/ui/winuser.h"

// Sizes in HIMETRIC units (0.01 mm).
struct SIZEL {
    LONG cx;
    LONG cy;
};
using LPSIZEL = SIZEL*;

// Verbs of IOleObject::DoVerb.
#define OLEIVERB_PRIMARY 0L
#define OLEIVERB_SHOW (-1L)
#define OLEIVERB_OPEN (-2L)
#define OLEIVERB_HIDE (-3L)
#define OLEIVERB_UIACTIVATE (-4L)
#define OLEIVERB_INPLACEACTIVATE (-5L)

// IOleObject::Close.
#define OLECLOSE_SAVEIFDIRTY 0
#define OLECLOSE_NOSAVE 1
#define OLECLOSE_PROMPTSAVE 2

// Aspects.
#define DVASPECT_CONTENT 1

// OLE status flags (IOleObject::GetMiscStatus).
#define OLEMISC_RECOMPOSEONRESIZE 0x00000001
#define OLEMISC_CANTLINKINSIDE 0x00000010
#define OLEMISC_INSIDEOUT 0x00000080
#define OLEMISC_ACTIVATEWHENVISIBLE 0x00000100
#define OLEMISC_SETCLIENTSITEFIRST 0x00020000

#ifndef OLE_E_NOTRUNNING
#define OLE_E_NOTRUNNING static_cast<HRESULT>(0x80040005L)
#endif
#ifndef DV_E_DVASPECT
#define DV_E_DVASPECT static_cast<HRESULT>(0x8004006BL)
#endif
#ifndef OLEOBJ_E_NOVERBS
#define OLEOBJ_E_NOVERBS static_cast<HRESULT>(0x80040180L)
#endif
#ifndef OLEOBJ_S_INVALIDVERB
#define OLEOBJ_S_INVALIDVERB static_cast<HRESULT>(0x00040180L)
#endif

struct IOleWindow : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* phwnd) = 0;
    virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL fEnterMode) = 0;
};
DEFINE_INTERFACE_ID(IOleWindow, "00000114-0000-0000-C000-000000000046");

// The container's side of one embedded object.
struct IOleClientSite : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SaveObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowObject() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() = 0;
};
DEFINE_INTERFACE_ID(IOleClientSite, "00000118-0000-0000-C000-000000000046");

// The container's side of in-place activation; GetWindow names the window
// the control's window becomes a child of.
struct IOleInPlaceSite : IOleWindow {
    virtual HRESULT STDMETHODCALLTYPE CanInPlaceActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInPlaceActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUIActivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL fUndoable) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) = 0;
};
DEFINE_INTERFACE_ID(IOleInPlaceSite, "00000119-0000-0000-C000-000000000046");

struct IOleObject : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) = 0;
    // hwndParent and lprcPosRect place the window; a null parent is asked
    // of the in-place site.
    virtual HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                                             LPCRECT lprcPosRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) = 0;
};
DEFINE_INTERFACE_ID(IOleObject, "00000112-0000-0000-C000-000000000046");

struct IOleInPlaceObject : IOleWindow {
    virtual HRESULT STDMETHODCALLTYPE InPlaceDeactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE UIDeactivate() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT lprcPosRect, LPCRECT lprcClipRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReactivateAndUndo() = 0;
};
DEFINE_INTERFACE_ID(IOleInPlaceObject, "00000113-0000-0000-C000-000000000046");

struct IOleInPlaceObjectWindowless : IOleInPlaceObject {
    virtual HRESULT STDMETHODCALLTYPE OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* plResult) = 0;
};
DEFINE_INTERFACE_ID(IOleInPlaceObjectWindowless, "1C2056CC-5EF4-101B-8BC8-00AA003E3B29");

struct IOleInPlaceActiveObject : IOleWindow {
    virtual HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpmsg) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnableModeless(BOOL fEnable) = 0;
};
DEFINE_INTERFACE_ID(IOleInPlaceActiveObject, "00000117-0000-0000-C000-000000000046");

struct IOleControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispID) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL bFreeze) = 0;
};
DEFINE_INTERFACE_ID(IOleControl, "B196B288-BAB4-101A-B69C-00AA00341D07");

struct IViewObject : IUnknown {};
DEFINE_INTERFACE_ID(IViewObject, "0000010D-0000-0000-C000-000000000046");
struct IViewObject2 : IViewObject {
    virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, LONG lindex, void* ptd, LPSIZEL lpsizel) = 0;
};
DEFINE_INTERFACE_ID(IViewObject2, "00000127-0000-0000-C000-000000000046");
struct IViewObjectEx : IViewObject2 {};
DEFINE_INTERFACE_ID(IViewObjectEx, "3AF24292-0C96-11CE-A0CF-00AA00600AB8");

struct IDataObject : IUnknown {};
DEFINE_INTERFACE_ID(IDataObject, "0000010E-0000-0000-C000-000000000046");
struct IPersistStorage : IPersist {};
DEFINE_INTERFACE_ID(IPersistStorage, "0000010A-0000-0000-C000-000000000046");
struct ISpecifyPropertyPages : IUnknown {};
DEFINE_INTERFACE_ID(ISpecifyPropertyPages, "B196B28B-BAB4-101A-B69C-00AA00341D07");
struct IQuickActivate : IUnknown {};
DEFINE_INTERFACE_ID(IQuickActivate, "CF51ED10-62FE-11CF-BF86-00A0C9034836");
struct IProvideClassInfo : IUnknown {};
DEFINE_INTERFACE_ID(IProvideClassInfo, "B196B283-BAB4-101A-B69C-00AA00341D07");
struct IProvideClassInfo2 : IProvideClassInfo {
    // dwGuidKind 1: the class's default outgoing interface (none here).
    virtual HRESULT STDMETHODCALLTYPE GetGUID(DWORD dwGuidKind, GUID* pGUID) = 0;
};
DEFINE_INTERFACE_ID(IProvideClassInfo2, "A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851");

// Pixels to HIMETRIC at the layer's fixed 96 pixels per inch.
inline LONG PixelsToHimetric(int pixels)
{
    return MulDiv(pixels, 2540, 96);
}
inline int HimetricToPixels(LONG himetric)
{
    return MulDiv(himetric, 96, 2540);
}
