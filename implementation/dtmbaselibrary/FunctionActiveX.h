// A function whose user interface is an ActiveX control: disabled while a
// control of the function is open. The frame opens it by its ProgID; the
// function manager never executes it.
#pragma once

#include "FunctionBase.h"
#include "IFunctionActiveXInfo.h"
#include "IFunctionCommand.h"

class CUIManager;

class CFunctionActiveX : public CFunctionBase, public IFunctionActiveXInfo, public IFunctionCommand {
public:
    CFunctionActiveX(LONG id, const _bstr_t& progId, CUIManager* uiManager);
    ~CFunctionActiveX() override;

    bool IsEnabled(LONG phase) override;
    _bstr_t GetProgId() override;
    // Asks the frame through the UI manager to open the function's control
    // and tells the sink (when given) whether it did.
    void Execute(const _bstr_t& invokeId, IDTMNotification* sink) override;

protected:
    _bstr_t m_progId;
    CUIManager* m_uiManager;
};
