// The bar of action buttons at the bottom of the control.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/wingdi.h"

class IActionArea {
public:
    enum Alignment : LONG { kRight = 0, kLeft = 1 };

    virtual ~IActionArea() = default;
    virtual void EnableAction(LONG actionId, bool enable) = 0;
    virtual void EnableAll(bool enable) = 0;
    // False when a button of the action id exists already.
    virtual bool AddActionAt(LONG actionId, const _bstr_t& caption, LONG alignment, const RECT& rect) = 0;
    // 100 pixels wide, or the caption's width plus 10 with autoWidth when
    // that is wider.
    virtual bool AddAction(LONG actionId, const _bstr_t& caption, LONG alignment, bool autoWidth) = 0;
    virtual bool RemoveAction(LONG actionId) = 0;
    virtual bool SetImage(const _bstr_t& file) = 0;
    virtual bool SetText(const _bstr_t& caption, const LOGFONTW& font, COLORREF color) = 0;
    virtual void RemoveAll() = 0;
    virtual bool SetActionText(LONG actionId, const _bstr_t& caption) = 0;
    virtual void ShowHelpButton(bool show) = 0;
};
