/*
 * Finds the picture file name and the web address of a sensor part number in an XML catalogue.
 * LoadTemplateFromFile fills m_document and has its attribute values translated; both getters then
 * search it through Lookup and put a fixed default in place when that returns false. A load has to
 * come first, since without a document each lookup ends in the default.
 */
#include "GUISensorData.h"

#include "NamespaceManager.h"
#include "StringUtilities.h"
#include "Translator.h"
#include "XMLLoader.h"

const wchar_t* const GUISensorData::kUnknownSensorPicture = L"UnknownSensor.bmp";
const wchar_t* const GUISensorData::kDefaultHyperlink = L"https://sensors.talvoren.example/";

GUISensorData::GUISensorData() = default;

GUISensorData::~GUISensorData() = default;

void GUISensorData::LoadTemplateFromFile(const _bstr_t& path)
{
    m_document = nullptr;
    try {
        m_document = CXMLLoader::GetInstance()->LoadFromFile(path, false, CNullNamespaceManager::Instance());
    } catch (...) {
        m_document = nullptr;
        return;
    }
    Translate();
}

void GUISensorData::Translate()
{
    try {
        CTranslator().TranslateAttributeValues(m_document);
    } catch (...) {
        // Untranslated values are still values.
    }
}

bool GUISensorData::Lookup(const wchar_t* child, const wchar_t* attribute, const _bstr_t& partNumber, _bstr_t& value)
{
    try {
        if (!m_document)
            return false;
        IXMLDOMNodeListPtr entries = m_document->selectNodes(L"//PartNumber");
        const LONG count = entries ? entries->Getlength() : 0;
        for (LONG i = 0; i < count; ++i) {
            IXMLDOMElementPtr entry = entries->Getitem(i);
            if (!entry)
                continue;
            IXMLDOMElementPtr item = entry->selectSingleNode(child);
            _variant_t number = entry->getAttribute(L"partNumber");
            // A missing attribute does not arrive as VT_BSTR and counts as empty text. The true
            // flag copies the string, because the variant still owns and frees its own.
            const _bstr_t numberText = number.vt == VT_BSTR && number.bstrVal ? _bstr_t(number.bstrVal, true) : _bstr_t(L"");
            // An entry without the wanted child does not end the search: if the first of two
            // entries for "YVK-4410" has only a Hyperlink, getPictureFile goes on to the second.
            if (!item || !CStringUtilities::Equals(numberText, partNumber, true))
                continue;
            _variant_t found = item->getAttribute(attribute);
            value = found.vt == VT_BSTR && found.bstrVal ? _bstr_t(found.bstrVal, true) : _bstr_t(L"");
            return true;
        }
    } catch (...) {
        // A catalogue that cannot be searched lists nothing.
    }
    return false;
}

bool GUISensorData::getPictureFile(const _bstr_t& partNumber, _bstr_t& pictureFile)
{
    if (Lookup(L"./PictureFile", L"pictureFile", partNumber, pictureFile))
        return true;
    pictureFile = kUnknownSensorPicture;
    return false;
}

bool GUISensorData::getHyperlink(const _bstr_t& partNumber, _bstr_t& hyperlink)
{
    if (Lookup(L"./Hyperlink", L"hyperlink", partNumber, hyperlink))
        return true;
    hyperlink = kDefaultHyperlink;
    return false;
}
