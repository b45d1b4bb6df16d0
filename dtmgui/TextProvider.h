// The text provider of the user-interface control: texts of the bound DTM,
// with the control's built-in English texts as the fallback of numbered
// texts.
#pragma once

#include "IDTMServicesEx.h"
#include "ITextResource.h"

#include "platform/com/comptr.h"
#include "platform/fdt/satellite.h"

#include <map>

class CTextProvider : public ITextResource {
public:
    // The first provider made fills the process's default table.
    CTextProvider();
    ~CTextProvider() override;

    _bstr_t GetText(const _bstr_t& key) override;
    _bstr_t GetTextById(LONG id) override;

    // Each replaces the pointer held before (null releases it).
    void SetServices(IDTMServicesEx* services);
    void SetBaseServices(IDTMBaseServices* services);

    // The translation of a text that may be a key or plain text: the text
    // itself when the DTM answers with a "##" text.
    _bstr_t Translate(const _bstr_t& text);

    // The built-in English text of an id; null when the id has none.
    static const wchar_t* DefaultText(LONG id);
    // The status line's text when a layout from the DTM cannot be read.
    static constexpr LONG kLayoutUnreadable = 100;

private:
    // The DTM's answer for the key ("##" + key without a DTM or on failure).
    _bstr_t Lookup(const _bstr_t& key, bool& translated);

    CComPtr<IDTMServicesEx> m_services;
    CComPtr<IDTMBaseServices> m_baseServices;
};
