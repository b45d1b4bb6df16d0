/*
 * Loads the "*.so" files of a folder and runs their registration entry point, and checks what the
 * registry names against that folder and the disk. The functions keep no state between calls: what
 * they need is read again on every call. What they find comes back as outcomes or as a line of
 * text, where an empty text means there is nothing to tell.
 */
#include "frame/ServerRegistration.h"

#include "frame/ClassList.h"
#include "frame/FrameError.h"

#include "platform/base/files.h"
#include "platform/base/modules.h"
#include "platform/base/ownership.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/com/registry.h"

#include <filesystem>

namespace frame {

std::vector<ServerRegistration::Outcome> ServerRegistration::RegisterAll(const std::wstring& folder)
{
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'/' && base.back() != L'\\')
        base += L'/';
    // The names are gathered and the search is closed before a library is loaded, so code that
    // runs on loading cannot change the list under the loop.
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((base + L"*.so").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files.push_back(base + data.cFileName);
        while (FindNextFileW(find, &data));
        FindClose(find);
    }
    std::vector<Outcome> outcomes;
    for (const auto& file : files) {
        HMODULE module = LoadLibraryW(file.c_str());
        if (!module) {
            // One library that fails to load does not stop the others; only this kind of outcome
            // carries a reason.
            outcomes.push_back({file, CO_E_DLLNOTFOUND, platform::LastLoadError()});
            continue;
        }
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        if (registerServer)
            outcomes.push_back({file, registerServer(), {}});
    }
    return outcomes;
}

std::wstring ServerRegistration::ProgramFolder()
{
    wchar_t path[4096];
    DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    // A return of 4096 means the path was cut, and 0 that the call failed: both give an empty
    // folder, not a wrong one.
    std::wstring p(path, n < 4096 ? n : 0);
    return p.substr(0, p.find_last_of(L"/\\") + 1);
}

std::wstring ServerRegistration::RegisteredElsewhere(const std::wstring& folder)
{
    namespace fs = std::filesystem;
    std::vector<ClassList::Entry> entries;
    LONG error = 0;
    if (!ClassList::Read(entries, error))
        return {};
    // By place, not by content: a module finds its resources beside it.
    std::error_code ignored;
    const fs::path here = fs::canonical(fs::path(platform::ToUtf8(folder)), ignored);
    for (const auto& entry : entries) {
        const fs::path registered(platform::ToUtf8(entry.server));
        // A class counts only when this folder has a library of the same file name. With /opt/b as
        // the folder, /opt/a/x.so is reported if /opt/b/x.so exists. weakly_canonical also
        // resolves a path whose file is gone, so a stale entry can still be compared.
        if (fs::exists(here / registered.filename(), ignored) && fs::weakly_canonical(registered, ignored).parent_path() != here)
            return entry.server;
    }
    return {};
}

std::wstring ServerRegistration::OpenToOthers()
{
    const std::string file = platform::RegistryFile();
    const struct {
        const char* what;
        std::string path;
        bool folder;
        bool linkFollowed; // the root may be kept elsewhere; below it nothing is followed
    } places[] = {
        {"the root folder", platform::RootFolder(), true, true},
        {"the registry folder", file.substr(0, file.rfind('/')), true, false},
        {"the registry file", file, false, false},
    };
    std::string problem, mend;
    // Goes from the outside in and stops at the first place with trouble, so the line names one
    // place and at most one mend.
    for (const auto& place : places) {
        const platform::PlaceTrouble trouble = platform::CheckPlace(place.path, place.folder, place.linkFollowed, problem, mend);
        if (trouble == platform::PlaceTrouble::None)
            continue;
        std::string line = std::string(place.what) + " " + place.path + " " + problem;
        if (trouble == platform::PlaceTrouble::OthersMayChange)
            line += ", so another user could make fdtframe run their code";
        return platform::FromUtf8(mend.empty() ? line : line + ": " + mend);
    }
    return {};
}

std::wstring ServerRegistration::CreationFailure(HRESULT hr)
{
    // Only a refused access is looked up in the error info; without a text there, the result's own
    // text is used.
    if (hr == E_ACCESSDENIED)
        if (const std::wstring why = FrameError::ErrorInfoText(); !why.empty())
            return why + L" (fdtframe register registers the servers beside this fdtframe)";
    return FrameError::ResultText(hr);
}

} // namespace frame
