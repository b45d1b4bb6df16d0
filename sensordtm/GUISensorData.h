// The sensor catalogue "SensorList.xml" in the Resources folder beside the
// device DTM's module: the picture and the web page of each sensor part
// number. Read only; one object serves one sensor verification.
//
//   <PartNumber partNumber="YVK-4410">
//     <PictureFile pictureFile="SensorYVK.bmp"/>
//     <Hyperlink hyperlink="..."/>
//   </PartNumber>
//
// Attribute values written as "{key}" are replaced by the key's text when
// the catalogue is loaded, so pictures and addresses may differ by
// language.
#pragma once

#include "platform/com/bstr.h"
#include "platform/msxml/msxml.h"

class GUISensorData {
public:
    // Picture of a part number the catalogue does not list.
    static const wchar_t* const kUnknownSensorPicture;
    // Web page of a part number the catalogue does not list.
    static const wchar_t* const kDefaultHyperlink;

    GUISensorData();
    virtual ~GUISensorData();
    GUISensorData(const GUISensorData&) = delete;
    GUISensorData& operator=(const GUISensorData&) = delete;

    // Releases the catalogue held and loads the file; a missing or
    // unreadable file leaves no catalogue (every lookup gives the defaults).
    virtual void LoadTemplateFromFile(const _bstr_t& path);
    // The entry of the first "PartNumber" whose "partNumber" equals the part
    // number (ignoring letter case) and which has the child; true with its
    // value (empty when the attribute is missing). Otherwise false with the
    // default.
    virtual bool getPictureFile(const _bstr_t& partNumber, _bstr_t& pictureFile);
    virtual bool getHyperlink(const _bstr_t& partNumber, _bstr_t& hyperlink);

private:
    void Translate();
    bool Lookup(const wchar_t* child, const wchar_t* attribute, const _bstr_t& partNumber, _bstr_t& value);

    IXMLDOMDocument2Ptr m_document;
};
