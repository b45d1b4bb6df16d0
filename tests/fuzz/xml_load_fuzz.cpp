// The XML DOM load: a document as text and as the bytes of a file (its
// encoding declaration and byte order mark read by the parser), then what
// the system does with a loaded document: selections and the text form.
#include "tests/fuzz/FuzzSupport.h"

#include "platform/msxml/msxml.h"

namespace {

void Use(IXMLDOMDocument2Ptr& document)
{
    for (const wchar_t* path : {L"//*", L"/*/*[@tag]", L"//text()"}) {
        IXMLDOMNodeListPtr nodes = document->selectNodes(path);
        for (LONG i = 0; nodes && i < nodes->Getlength() && i < 16; ++i)
            nodes->Getitem(i)->Gettext();
    }
    document->Getxml();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::WriteScratch("document.xml", fuzz::Bytes(data, size));
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
        try {
            IXMLDOMDocument2Ptr document;
            document.CreateInstance(__uuidof(DOMDocument30));
            document->Putasync(VARIANT_FALSE);
            document->PutresolveExternals(VARIANT_FALSE);
            const VARIANT_BOOL loaded = fromFile ? document->load(_variant_t(file.c_str()))
                                                 : document->loadXML(_bstr_t(fuzz::Text(data, size).c_str()));
            if (loaded == VARIANT_TRUE)
                Use(document);
            else
                document->GetparseError()->Getreason();
        } catch (const _com_error&) {
            // a refusal with an error is what bad input owes
        }
    }
    return 0;
}
