// The login registers 4288-4295 (numbered from 1: access mask and password,
// then the level and password of a password change) as the Modbus documents
// of a channel carry them. A document on its way to a log gets their values
// masked in place: each of their registers reads "****" in a write request
// to them and in the response to a read of them; every other register, and
// everything else of the document, reads as it is.
#pragma once

#include "platform/com/bstr.h"

class CLoginRegisterMask {
public:
    static constexpr unsigned long kFirst = 4288;
    static constexpr unsigned long kLast = 4295;

    // The request as it may be logged.
    static _bstr_t Request(const _bstr_t& request);
    // The response to the request as it may be logged.
    static _bstr_t Response(const _bstr_t& request, const _bstr_t& response);
};
