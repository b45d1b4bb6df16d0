// The XML schema folder that the frame hands to its DTMs (the answer to
// IFdtContainer::GetXMLSchemaPath). The DTMs load every schema of it into
// their schema cache and validate the documents they accept and return; a
// frame without a folder leaves them unvalidated.
#pragma once

#include <string>

namespace frame {

class FrameSchemas {
public:
    // The installed folder beside the program is handed out.
    FrameSchemas();

    // "schemas" beside the running program, where the build installs the
    // frame's schemas (frame/schemas), or else beside the layer's library
    // (the same folder in the build); with a trailing separator.
    static std::wstring DefaultFolder();

    // The folder to hand to the DTMs; empty when switched off.
    const std::wstring& Folder() const { return m_folder; }
    // Every schema of the folder and its subfolders, taken into a schema
    // cache as the DTMs take them: FrameError naming the first one that
    // cannot be used and why (larger than a schema can be, no well-formed
    // XML, no schema), which the DTMs would only find as documents that
    // fail. Nothing without a folder.
    void Check() const;
    // Another folder, or an empty text to hand out none.
    void SetFolder(std::wstring folder) { m_folder = std::move(folder); }
    void SwitchOff() { m_folder.clear(); }

private:
    std::wstring m_folder;
};

} // namespace frame
