// The FDT user information the frame passes with IDtm::Config
// ("x-schema:FDTUserInformationSchema.xml"), and the one answer the DTM
// needs from it: the level of the user working with the DTM.
#pragma once

#include "platform/msxml/msxml.h"

class CUserInfo {
public:
    CUserInfo();
    virtual ~CUserInfo();
    CUserInfo(const CUserInfo&) = delete;
    CUserInfo& operator=(const CUserInfo&) = delete;

    // Loads with validation and keeps the document. A text that does not
    // parse, does not validate or lacks the user information namespace
    // raises CBaseException 526 and leaves the previous document in use.
    void LoadFromXML(const _bstr_t& text);
    // 0 observer, 1 operator, 2 maintenance, 3 planning engineer, from the
    // first userLevel attribute of the document (case-sensitive words); 0
    // without a document, without the attribute or for any other word.
    LONG GetUserLevel();

private:
    IXMLDOMDocument2Ptr m_document;
};
