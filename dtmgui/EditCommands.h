// The standard edit commands (clear, clear all, copy, cut, paste, select
// all, undo) arriving at an edit window as command messages, turned into
// the edit window's own messages, so a paste goes through the window's
// paste handling like Ctrl+V would. (The window library's edit-command
// mix-in of the text fields.)
#pragma once

#include "platform/ui/atlui.h"

#ifndef ID_EDIT_CLEAR
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122
#define ID_EDIT_CUT 0xE123
#define ID_EDIT_PASTE 0xE125
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#endif

template <class T>
class CFieldEditCommands {
public:
    // Handles the command ids above for the window of T (a CWindow).
    BOOL ProcessEditCommand(HWND hWnd, UINT uMsg, WPARAM wParam, LRESULT& lResult)
    {
        if (uMsg != WM_COMMAND)
            return FALSE;
        switch (LOWORD(wParam)) {
        case ID_EDIT_CLEAR: ::SendMessageW(hWnd, WM_CLEAR, 0, 0); break;
        case ID_EDIT_CLEAR_ALL:
            ::SendMessageW(hWnd, EM_SETSEL, 0, -1);
            ::SendMessageW(hWnd, WM_CLEAR, 0, 0);
            break;
        case ID_EDIT_COPY: ::SendMessageW(hWnd, WM_COPY, 0, 0); break;
        case ID_EDIT_CUT: ::SendMessageW(hWnd, WM_CUT, 0, 0); break;
        case ID_EDIT_PASTE: ::SendMessageW(hWnd, WM_PASTE, 0, 0); break;
        case ID_EDIT_SELECT_ALL: ::SendMessageW(hWnd, EM_SETSEL, 0, -1); break;
        case ID_EDIT_UNDO: break; // the edit windows here keep no undo
        default: return FALSE;
        }
        lResult = 0;
        return TRUE;
    }
};

#define CHAIN_EDIT_COMMANDS(theClass)                                       \
    if (CFieldEditCommands<theClass>::ProcessEditCommand(hWnd, uMsg, wParam, lResult)) \
        return TRUE;
