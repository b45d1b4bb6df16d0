// The band at the top of the control: device picture, three lines of text,
// an optional extra view and the maker's logo.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/wingdi.h"

class IApplicationView;
class IUIController;

class IIdentificationArea {
public:
    virtual ~IIdentificationArea() = default;
    virtual void SetLine1Text(const _bstr_t& text) = 0;
    virtual void SetLine2Text(const _bstr_t& text) = 0;
    virtual void SetLine3Text(const _bstr_t& text) = 0;
    virtual void SetPicture(HBITMAP bitmap) = 0;
    virtual void LoadPicture(UINT resourceId) = 0;
    virtual void LoadPictureFile(const _bstr_t& file) = 0;
    virtual void SetLogo(HBITMAP bitmap) = 0;
    virtual void LoadLogo(UINT resourceId) = 0;
    virtual void LoadLogoFile(const _bstr_t& file) = 0;
    virtual void SetLink(const _bstr_t& link) = 0; // the same as SetLogoLink
    virtual void SetLogoLink(const _bstr_t& link) = 0;
    virtual void SetPictureLink(const _bstr_t& link) = 0;
    virtual void SetController(IUIController* controller) = 0;
    virtual void SetExtraWindow(IApplicationView* view) = 0;
    virtual void ShowExtraWindow(bool show) = 0;
    virtual HWND GetWindow() const = 0;
    virtual void SetBackgroundFile(const _bstr_t& file) = 0;
};
