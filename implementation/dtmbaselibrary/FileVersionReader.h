// Reads the version record of a module file (platform/base/version.h): the
// product name, product version and file version it declares.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/guid.h"

#include "platform/base/modules.h"

class CFileVersionReader {
public:
    // The file of the class's server as the registry names it under
    // HKEY_CLASSES_ROOT\CLSID\{...}: InprocServer32, LocalServer32,
    // InprocServer, LocalServer, the first that exists.
    virtual bool OpenByClsid(REFCLSID classId) = 0;
    virtual bool OpenModule(HMODULE module) = 0;
    virtual bool OpenFile(const _bstr_t& path) = 0;
    // "1, 2, 0, 7" reads "1. 2. 0. 7"; empty when nothing is open.
    virtual _bstr_t GetFileVersion() = 0;
    virtual _bstr_t GetProductVersion() = 0;
    virtual _bstr_t GetProductName() = 0;
    virtual ~CFileVersionReader();

    // A new reader (delete it), or null when memory runs out.
    static CFileVersionReader* Create();
};
