// A request to the frame to close one user interface, made from a thread of
// its own so that the control asking to be closed is not called back into.
#pragma once

#include "IDecoupledFunctionObject.h"

#include "platform/com/bstr.h"

class IContainerServices;

class _CloseActiveXRequestFunctionObject : public IDecoupledFunctionObject {
public:
    _CloseActiveXRequestFunctionObject(const _bstr_t& closeKey, IContainerServices* container);
    ~_CloseActiveXRequestFunctionObject() override;

    // Asks the frame to close the user interface; the answer is not used.
    void Execute() override;

private:
    _bstr_t m_closeKey;
    IContainerServices* m_container;
};
