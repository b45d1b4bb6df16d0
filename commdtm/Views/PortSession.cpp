/*
 * Opens the port on construction and closes it at most once, through Release or the destructor.
 */
#include "PortSession.h"

#include "ProtocolFunction.h"

// m_opened reads m_result, so m_result must stay declared before it.
PortSession::PortSession(ProtocolFunction& link) : m_link(link), m_result(link.OpenAndConfigCommPort()), m_opened(m_result.Succeeded()) {}

PortSession::~PortSession() { Release(); }

void PortSession::Release()
{
    if (m_opened) {
        m_opened = false;
        m_link.ClosePort();
    }
}
