#include "BusInformation.h"

#include "BaseException.h"

void CBusInformation::ReadFromXML(const _bstr_t& text)
{
    try {
        Parse(text);
    } catch (...) {
        throw ConvertCaughtException(FormatLocation(L"CBusInformation::ReadFromXML", L"BusInformation", __LINE__));
    }
    m_modified = false;
}

_bstr_t CBusInformation::WriteToXML() { return BuildXML(); }
