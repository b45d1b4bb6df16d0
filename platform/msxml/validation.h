// Schema validation hook of the XML document.
//
// A document validates while it loads when validateOnParse is true and a
// schema collection is attached (putref_schemas); validate() runs the same
// check on demand. The check is the XDR validator (schemas of the
// collection, looked up by the namespaces the document uses) unless another
// validator is installed.
#pragma once

#include "platform/base/export.h"

#include "platform/msxml/msxml.h"

#include <string>

namespace platform::xml {

struct ValidationError {
    HRESULT errorCode = 0;      // a failure code; E_FAIL when left 0
    std::wstring reason;        // one sentence for the parse error report
    IXMLDOMNodePtr node;        // the offending node (gives line and position), may be empty
};

class SchemaValidator {
public:
    virtual ~SchemaValidator() = default;
    // True when the document conforms to the schemas of the collection; else
    // fills the error. Runs on the loading thread.
    virtual bool Validate(IXMLDOMDocument2* document, IXMLDOMSchemaCollection* schemas, ValidationError& error) = 0;
};

// Installs the process-wide validator (not owned; it must outlive its use).
// Null restores the default, the XDR validator.
void SetSchemaValidator(SchemaValidator* validator);

// The line (from 1) at which the node began in the text it was parsed from;
// 0 for nodes that were created or copied.
LONG GetSourceLine(IXMLDOMNode* node);

} // namespace platform::xml
