#include "LoginRegisterMask.h"

#include "ModbusXMLExtractor.h"

#include <algorithm>
#include <string>

namespace {

// The document with the registers of its registerValues that lie in the
// login range masked; empty when the values are not four digits for each of
// `count` registers.
_bstr_t Masked(CModbusXMLExtractor& document, unsigned long first, unsigned long count)
{
    IXMLDOMNodePtr values = document.GetNode(L"//@registerValues", true);
    std::wstring text = values->Gettext().str();
    if (text.size() != 4u * count)
        return L"";
    const unsigned long from = std::max(first, CLoginRegisterMask::kFirst) - first;
    const unsigned long to = std::min(first + count - 1, CLoginRegisterMask::kLast) - first;
    for (unsigned long r = from; r <= to; ++r)
        text.replace(4u * r, 4, L"****");
    values->PutnodeValue(_variant_t(text.c_str()));
    return values->GetownerDocument()->Getxml();
}

bool Touches(unsigned long first, unsigned long count)
{
    return count > 0 && first <= CLoginRegisterMask::kLast && first + count - 1 >= CLoginRegisterMask::kFirst;
}

} // namespace

_bstr_t CLoginRegisterMask::Request(const _bstr_t& request)
{
    CModbusXMLExtractor document;
    try {
        document.LoadXML(request);
        if (!document.Contains(L"//WriteMultipleRegistersReq"))
            return request;
    } catch (...) {
        return request; // not a write the channel could carry
    }
    try {
        const unsigned long first = document.GetOutputAddress() + 1;
        const unsigned long count = (document.GetRegisterValues().length() + 3) / 4;
        if (!Touches(first, count))
            return request;
        const _bstr_t masked = Masked(document, first, count);
        if (masked.length())
            return masked;
    } catch (...) {
    }
    return L"(a write to the login registers, not shown)";
}

_bstr_t CLoginRegisterMask::Response(const _bstr_t& request, const _bstr_t& response)
{
    unsigned long first = 0, count = 0;
    try {
        CModbusXMLExtractor asked;
        asked.LoadXML(request);
        if (!asked.Contains(L"//ReadHoldingRegistersReq") && !asked.Contains(L"//ReadInputRegistersReq"))
            return response;
        first = asked.GetStartAddress() + 1;
        count = asked.GetQuantity();
    } catch (...) {
        return response; // not a read the channel could carry: no login registers asked
    }
    if (!Touches(first, count))
        return response;
    try {
        CModbusXMLExtractor answer;
        answer.LoadXML(response);
        if (!answer.Contains(L"//@registerValues"))
            return response; // an error or exception answer carries no values
        const _bstr_t masked = Masked(answer, first, count);
        if (masked.length())
            return masked;
    } catch (...) {
    }
    return L"(a response with login registers, not shown)";
}
