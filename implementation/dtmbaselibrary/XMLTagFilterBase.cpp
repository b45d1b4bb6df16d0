/*
 * Wraps single DOM changes of CXMLUtilities so that each one either succeeds and is logged or
 * fails and is logged, without an exception reaching the filter that asked. A filter can therefore
 * run a long row of removals, and one that fails does not stop those after it.
 */
#include "XMLTagFilterBase.h"

#include "BaseException.h"
#include "ExceptionLogging.h"
#include "IDTMStatus.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"
#include "Logger.h"

namespace {

_bstr_t Quoted(const _bstr_t& text) { return _bstr_t(L"\"") + text + L"\""; }

} // namespace

// The status is not owned and is asked anew for each entry, so it must outlive the filter.
_bstr_t CXMLTagFilterBase::GetTag() { return m_status ? m_status->GetTag() : _bstr_t(); }

void CXMLTagFilterBase::RemoveXMLAttribute(IXMLDOMNode* node, const _bstr_t& attributeName, const _bstr_t& documentName, int level)
{
    try {
        // The change must come before the log entry: it has to raise for a missing node, because
        // the entry reads the node's name.
        CXMLUtilities::RemoveXMLAttribute(node, attributeName);
        CLogger::GetInstance()->Log(level, GetTag(), ZEL_LOCATION(),
                                    _bstr_t(L"Removed attribute ") + Quoted(attributeName) + L" from node " + Quoted(node->GetnodeName()) +
                                        L" in " + documentName,
                                    _bstr_t());
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilterBase.cpp", __LINE__));
    }
}

void CXMLTagFilterBase::RemoveXMLElement(IXMLDOMNode* node, const _bstr_t& documentName, int level)
{
    try {
        CXMLUtilities::RemoveXMLElement(node);
        // The removed node can still be named here, since the caller's reference keeps it alive
        // outside the tree.
        CLogger::GetInstance()->Log(level, GetTag(), ZEL_LOCATION(),
                                    _bstr_t(L"Removed element ") + Quoted(node->GetnodeName()) + L" from " + documentName, _bstr_t());
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilterBase.cpp", __LINE__));
    }
}

void CXMLTagFilterBase::ReplaceXMLElement(IXMLDOMNode* oldNode, IXMLDOMNode* newNode, const _bstr_t& documentName, int level)
{
    try {
        CXMLUtilities::ReplaceXMLElement(oldNode, newNode);
        CLogger::GetInstance()->Log(level, GetTag(), ZEL_LOCATION(),
                                    _bstr_t(L"Replaced element ") + Quoted(oldNode->GetnodeName()) + L" with " +
                                        Quoted(newNode->GetnodeName()) + L" from " + documentName,
                                    _bstr_t());
    } catch (...) {
        LogCaughtException(GetTag(), FormatLocation(L"", L"XMLTagFilterBase.cpp", __LINE__));
    }
}
