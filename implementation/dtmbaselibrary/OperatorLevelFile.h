// The optional operator-level file "C:\Talvoren\talvoren.xml" that both
// DTMs read (and never write): any number of elements
//   <OperatorLevel operatorLevel='S'><Password password='...'/></OperatorLevel>
// anywhere in the document. Its presence also offers the highest level "H"
// in the level choices. Attribute values that are text keys in braces are
// translated after loading.
//
// Every password read from it is registered with the logger as a value to
// mask before it is handed out.
#pragma once

#include "platform/msxml/msxml.h"

class COperatorLevelFile {
public:
    static const wchar_t* const kFolder;   // "C:\Talvoren"
    static const wchar_t* const kFileName; // "talvoren.xml"

    // Whether the file (or a folder of that name) exists now.
    static bool Exists();

    // Loads the file when it exists; true when it exists. A file that
    // cannot be read keeps the document loaded before.
    bool Reload();
    // Loads the XML file at the path; a failure keeps the previous document
    // and answers false.
    bool LoadTemplateFromFile(const _bstr_t& path);
    // The password of the first element whose level equals the level (case
    // ignored) and that has a Password child; false with an empty password
    // when there is none, no document, or on any failure.
    bool GetPassword(const _bstr_t& level, _bstr_t& password) const;
    bool IsLoaded() const { return m_document != nullptr; }

private:
    IXMLDOMDocument2Ptr m_document;
};
