/*
 * Finds the schema folder handed to the DTMs and tests its files before use. The constructor takes
 * DefaultFolder; Check then loads each .xml file below the folder into an MSXML schema cache and
 * throws FrameError at the first one refused.
 */
#include "frame/FrameSchemas.h"

#include "frame/FrameError.h"
#include "frame/ServerRegistration.h"

#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/msxml/msxml.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace frame {

FrameSchemas::FrameSchemas() : m_folder(DefaultFolder()) {}

std::wstring FrameSchemas::DefaultFolder()
{
    std::wstring besideProgram = ServerRegistration::ProgramFolder() + L"schemas/";
    if (GetFileAttributesW(besideProgram.c_str()) != INVALID_FILE_ATTRIBUTES)
        return besideProgram;
    // A program built elsewhere (a test) finds the folder beside the layer's
    // library, where the build puts every module and the schemas.
    return platform::FromUtf8(platform::ModuleFolderOf(reinterpret_cast<const void*>(&platform::RootFolder))) + L"schemas/";
}

void FrameSchemas::Check() const
{
    // An empty folder means that schemas are switched off, so there is nothing to test.
    if (m_folder.empty())
        return;
    // As the DTMs list them: the ".xml" files below the folder.
    std::vector<std::filesystem::path> files;
    // With an error code the iterator does not throw on a folder it cannot list; the loop ends and
    // the files found so far are still tested.
    std::error_code listed;
    for (std::filesystem::recursive_directory_iterator it(platform::ToUtf8(m_folder), listed), end; !listed && it != end; it.increment(listed)) {
        const std::filesystem::path& path = it->path();
        std::string extension = path.extension().string();
        // Lets ".XML" count as ".xml". The unsigned char parameter matters, as tolower is
        // undefined for negative values.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".xml" && !it->is_directory())
            files.push_back(path);
    }
    // Directory order is unspecified; sorting makes the same bad file be reported on each run.
    std::sort(files.begin(), files.end());
    IXMLDOMSchemaCollectionPtr cache;
    if (FAILED(cache.CreateInstance(__uuidof(XMLSchemaCache30))))
        return;
    for (const auto& file : files) {
        try {
            // The namespace comes from the bare file name, so FDTDataTypesSchema.xml is added as
            // x-schema:FDTDataTypesSchema.xml, the URI the documents use; subfolders do not enter
            // into it.
            cache->add(_bstr_t((L"x-schema:" + platform::FromUtf8(file.filename().string())).c_str()),
                       _variant_t(platform::FromUtf8(file.string()).c_str()));
        } catch (const _com_error& refused) {
            // The description can be empty, in which case the file's path and the general error
            // message are used.
            const _bstr_t why = refused.Description();
            // The layer's reason names the file.
            throw FrameError(L"the frame's schemas cannot be used: " + (why.length() ? std::wstring(static_cast<const wchar_t*>(why))
                                                                                     : platform::FromUtf8(file.string()) + L": " + refused.ErrorMessage()));
        }
    }
}

} // namespace frame
