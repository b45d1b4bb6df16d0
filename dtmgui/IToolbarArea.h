// The row of picture buttons below the identification band.
#pragma once

#include "platform/com/bstr.h"
#include "platform/ui/wingdi.h"

// Abstract interface for buttons that are addressed by command id, whichever of the three picture
// sources they were added from. The tooltip structure is passed only by pointer, so this
// declaration suffices without the common controls header.
struct NMTTDISPINFOW;

class IToolbarArea {
public:
    virtual ~IToolbarArea() = default;
    virtual void AddIconButton(UINT commandId, HICON icon, LONG type, const _bstr_t& text) = 0;
    virtual void AddResourceButton(UINT commandId, UINT bitmapId, LONG type, const _bstr_t& text) = 0;
    virtual void AddFileButton(UINT commandId, const _bstr_t& file, LONG type, const _bstr_t& text) = 0;
    virtual void DeleteButton(UINT commandId) = 0;
    virtual void EnableButton(UINT commandId, bool enable) = 0;
    virtual void AddSeparator() = 0;
    // 1 when the request was filled.
    virtual LRESULT GetTooltipText(UINT commandId, NMTTDISPINFOW* request) = 0;
};
