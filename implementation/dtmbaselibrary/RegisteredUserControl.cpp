/*
 * Fills the record of one open control, which holds a cookie instead of an interface pointer.
 */
#include "RegisteredUserControl.h"

#include "BaseException.h"
#include "GIT.h"

#include "platform/fdt/fdtcontrol.h"

_RegisteredUserControl::_RegisteredUserControl() : m_cookie(0) {}

_RegisteredUserControl::~_RegisteredUserControl() = default;

void _RegisteredUserControl::Initialize(const _bstr_t& identity, const _bstr_t& closeKey, IDtmActiveXControl* control)
{
    try {
        m_closeKey = _bstr_t(closeKey.str());
        m_identity = _bstr_t(identity.str());
        // When registering fails, both texts are already stored and the cookie keeps its earlier
        // value.
        if (control)
            m_cookie = CGIT::GetInstance().RegisterInterface(control, uuidof<IDtmActiveXControl>());
    } catch (...) {
        throw ConvertCaughtException(ZEL_LOCATION());
    }
}
