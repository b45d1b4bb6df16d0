// The window library's edit commands: a mix-in for a window that is an
// edit control, turning the standard command ids (clear, clear all, copy,
// cut, paste, select all, undo) into the edit's own messages, sent to the
// window so that its subclasses see them.
//
//     class CField : public CWindowImpl<CField>, public CEditCommands<CField> {
//         BEGIN_MSG_MAP(CField)
//             CHAIN_MSG_MAP_ALT(CEditCommands<CField>, 1)
//         END_MSG_MAP()
//     };
#pragma once

#include "platform/ui/atlui.h"
#include "platform/ui/clipboard.h"

#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B

template <class T>
class CEditCommands {
public:
    BEGIN_MSG_MAP(CEditCommands)
    ALT_MSG_MAP(1)
        COMMAND_ID_HANDLER(ID_EDIT_CLEAR, OnEditClear)
        COMMAND_ID_HANDLER(ID_EDIT_CLEAR_ALL, OnEditClearAll)
        COMMAND_ID_HANDLER(ID_EDIT_COPY, OnEditCopy)
        COMMAND_ID_HANDLER(ID_EDIT_CUT, OnEditCut)
        COMMAND_ID_HANDLER(ID_EDIT_PASTE, OnEditPaste)
        COMMAND_ID_HANDLER(ID_EDIT_SELECT_ALL, OnEditSelectAll)
        COMMAND_ID_HANDLER(ID_EDIT_UNDO, OnEditUndo)
    END_MSG_MAP()

    LRESULT OnEditClear(WORD, WORD, HWND, BOOL&) { return Send(WM_CLEAR); }
    LRESULT OnEditClearAll(WORD, WORD, HWND, BOOL&)
    {
        Send(EM_SETSEL, 0, -1);
        return Send(WM_CLEAR);
    }
    LRESULT OnEditCopy(WORD, WORD, HWND, BOOL&) { return Send(WM_COPY); }
    LRESULT OnEditCut(WORD, WORD, HWND, BOOL&) { return Send(WM_CUT); }
    LRESULT OnEditPaste(WORD, WORD, HWND, BOOL&) { return Send(WM_PASTE); }
    LRESULT OnEditSelectAll(WORD, WORD, HWND, BOOL&) { return Send(EM_SETSEL, 0, -1); }
    LRESULT OnEditUndo(WORD, WORD, HWND, BOOL&) { return Send(EM_UNDO); }

    // What the commands could do now (for enabling menu entries).
    BOOL HasSelection() const
    {
        DWORD start = 0, end = 0;
        ::SendMessageW(Window(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return start != end;
    }
    BOOL HasText() const { return ::GetWindowTextLengthW(Window()) > 0; }
    BOOL IsReadOnly() const { return (::GetWindowLongPtrW(Window(), GWL_STYLE) & ES_READONLY) != 0; }
    BOOL CanCut() const { return HasSelection() && !IsReadOnly(); }
    BOOL CanCopy() const { return HasSelection(); }
    BOOL CanClear() const { return HasSelection() && !IsReadOnly(); }
    BOOL CanSelectAll() const { return HasText(); }
    BOOL CanPaste() const { return ::IsClipboardFormatAvailable(CF_UNICODETEXT) && !IsReadOnly(); }
    BOOL CanUndo() const { return ::SendMessageW(Window(), EM_CANUNDO, 0, 0) != 0; }

private:
    HWND Window() const { return static_cast<const T*>(this)->m_hWnd; }
    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return ::SendMessageW(Window(), msg, wParam, lParam); }
};
