// Internal: the XDR validator behind the validation hook. It checks a
// document against the compiled schemas of the attached schema cache
// (XdrValidator) and reports the first fault as the document's parse error.
#pragma once

#include "platform/msxml/validation.h"

namespace platform::xml {

class XdrSchemaValidator final : public SchemaValidator {
public:
    bool Validate(IXMLDOMDocument2* document, IXMLDOMSchemaCollection* schemas, ValidationError& error) override;

    // The process-wide instance, the validator in use unless another one is
    // installed.
    static XdrSchemaValidator& Instance();
};

} // namespace platform::xml
