/*
 * Serves a fixed list of nodes by index or through a cursor. Both ways add a reference for the
 * caller, and only nextNode and reset move the cursor.
 */
#include "platform/msxml/impl/nodesnapshot.h"

namespace platform::xml {

HRESULT NodeSnapshot::get_item(LONG index, IXMLDOMNode** item)
{
    if (!item)
        return E_POINTER;
    *item = nullptr;
    // The negative test must precede the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<std::size_t>(index) >= m_nodes.size())
        return S_FALSE;
    *item = m_nodes[static_cast<std::size_t>(index)];
    (*item)->AddRef();
    return S_OK;
}

HRESULT NodeSnapshot::get_length(LONG* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<LONG>(m_nodes.size());
    return S_OK;
}

HRESULT NodeSnapshot::nextNode(IXMLDOMNode** next)
{
    if (!next)
        return E_POINTER;
    *next = nullptr;
    if (m_cursor >= m_nodes.size())
        return S_FALSE;
    *next = m_nodes[m_cursor++];
    (*next)->AddRef();
    return S_OK;
}

HRESULT NodeSnapshot::reset()
{
    m_cursor = 0;
    return S_OK;
}

} // namespace platform::xml
