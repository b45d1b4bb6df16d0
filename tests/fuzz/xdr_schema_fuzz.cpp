// XDR schemas: a schema text compiled into a cache, then a document
// validated against it on load. The input is the schema, "\n====\n", and
// the document.
#include "tests/fuzz/FuzzSupport.h"

#include "platform/msxml/msxml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [schemaText, documentText] = fuzz::Split(fuzz::Bytes(data, size));
    try {
        IXMLDOMDocument2Ptr schema;
        schema.CreateInstance(__uuidof(DOMDocument30));
        schema->Putasync(VARIANT_FALSE);
        schema->PutvalidateOnParse(VARIANT_FALSE);
        if (schema->loadXML(_bstr_t(platform::FromUtf8(schemaText).c_str())) != VARIANT_TRUE)
            return 0;
        IXMLDOMSchemaCollectionPtr cache;
        cache.CreateInstance(__uuidof(XMLSchemaCache30));
        cache->add(L"x-schema:FuzzSchema.xml", _variant_t(static_cast<IDispatch*>(schema.GetInterfacePtr())));

        IXMLDOMDocument2Ptr document;
        document.CreateInstance(__uuidof(DOMDocument30));
        document->Putasync(VARIANT_FALSE);
        document->PutresolveExternals(VARIANT_FALSE);
        document->PutRefschemas(_variant_t(static_cast<IDispatch*>(cache.GetInterfacePtr())));
        if (document->loadXML(_bstr_t(platform::FromUtf8(documentText).c_str())) == VARIANT_TRUE)
            document->validate();
        else
            document->GetparseError()->Getreason();
    } catch (const _com_error&) {
    }
    return 0;
}
