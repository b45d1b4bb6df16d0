// The FDT communication-error document.
#pragma once

#include "platform/com/bstr.h"

// <FDT xmlns:fdt="x-schema:FDTDataTypesSchema.xml"><fdt:CommunicationError
// communicationError="timeout" tag="T" [errorCode=".."] [descriptor=".."]/></FDT>
// The root is in rootNamespace when that is not empty; errorCode and
// descriptor appear only when not empty.
_bstr_t BuildCommunicationErrorXml(int errorKind, const _bstr_t& tag, const _bstr_t& errorCode, const _bstr_t& descriptor,
                                   const _bstr_t& rootNamespace);
