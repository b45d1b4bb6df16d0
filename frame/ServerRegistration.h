// Registers the in-process servers found in a folder, and tells whether
// the registry and the libraries it names are this program's to load.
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
        std::wstring why;   // why the library did not load, in the loader's words
    };

    // Runs DllRegisterServer of every library (*.so) in the folder that has
    // one, in the order of their names; libraries without it are no servers
    // and are left alone. A library that cannot be loaded is an outcome with
    // CO_E_DLLNOTFOUND and the reason.
    static std::vector<Outcome> RegisterAll(const std::wstring& folder);

    // The folder of the running program, with a trailing separator.
    static std::wstring ProgramFolder();

    // The path a class of one of the folder's server libraries is registered
    // with when that is in another folder (another build's copy, or one that
    // is gone); empty when each is registered from this folder, or not at
    // all.
    static std::wstring RegisteredElsewhere(const std::wstring& folder);

    // The line that refuses the root folder, its registry folder or the
    // registry file when another user could change it (and with it what
    // this program loads), or when it is not what it must be (a link below
    // the root, a device or a file where a folder belongs): which, what is
    // wrong and the mend, one that never acts on a link's target. Empty
    // when only the running user or root can change them.
    static std::wstring OpenToOthers();

    // Why a class could not be created, for a line of the frame: the
    // library it would load and the mend when that lies outside the
    // program's folder (the only one it loads code from), else the
    // result's text.
    static std::wstring CreationFailure(HRESULT hr);
};

} // namespace frame
