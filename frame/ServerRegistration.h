// Registers the in-process servers found in a folder.
#pragma once

#include "platform/com/hresult.h"

#include <string>
#include <vector>

namespace frame {

class ServerRegistration {
public:
    struct Outcome {
        std::wstring file;  // the library's path
        HRESULT result;     // of its DllRegisterServer
    };

    // Runs DllRegisterServer of every library (*.so) in the folder that has
    // one, in the order of their names; libraries without it are no servers
    // and are left alone. A library that cannot be loaded is an outcome with
    // CO_E_DLLNOTFOUND.
    static std::vector<Outcome> RegisterAll(const std::wstring& folder);

    // The folder of the running program, with a trailing separator.
    static std::wstring ProgramFolder();

    // The path a class of one of the folder's server libraries is registered
    // with when that is in another folder (another build's copy, or one that
    // is gone); empty when each is registered from this folder, or not at
    // all.
    static std::wstring RegisteredElsewhere(const std::wstring& folder);
};

} // namespace frame
