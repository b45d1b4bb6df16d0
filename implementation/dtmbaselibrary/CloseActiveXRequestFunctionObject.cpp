/*
 * Holds its own close key and a borrowed container pointer; executing makes one
 * CloseActiveXRequest call, or nothing when the container is null.
 */
#include "CloseActiveXRequestFunctionObject.h"

#include "IContainerServices.h"

_CloseActiveXRequestFunctionObject::_CloseActiveXRequestFunctionObject(const _bstr_t& closeKey, IContainerServices* container)
    : m_closeKey(closeKey.str()), m_container(container)
{
}

_CloseActiveXRequestFunctionObject::~_CloseActiveXRequestFunctionObject() = default;

void _CloseActiveXRequestFunctionObject::Execute()
{
    if (m_container)
        m_container->CloseActiveXRequest(m_closeKey, false);
}
