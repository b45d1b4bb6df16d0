/*
 * Carries out the create, open and remove commands on a frame's project and reports each outcome
 * through the frame's printer. Each command opens the project before it touches the tree, and a
 * failure from then on makes the frame give up an unwritten project before the exception goes on
 * to the caller. Open and Remove refuse a folder without a project, while Create may start one
 * there.
 */
#include "frame/FrameCommands.h"

#include "frame/FrameDocuments.h"
#include "frame/FrameError.h"

#include <functional>

namespace frame {

void FrameCommands::Create(const std::wstring& progId, const std::wstring& systemTag, const std::wstring& deviceType)
{
    // One that fails or is refused leaves no folder or lock file it made.
    try {
        m_frame.OpenProject();
        std::wstring tag = m_frame.CreateDtm(progId, systemTag, deviceType);
        std::wstring information = m_frame.Information(tag);
        // With no device type named, CreateDtm takes the DTM's first one, so the name to print is
        // looked up in the information document, not taken from the argument.
        std::wstring used = FrameDocuments::DeviceTypeName(FrameDocuments::DeviceTypeDocument(information, deviceType));
        Print(L"created " + tag + L" (" + progId + L") with the device type \"" + used + L"\"");
        for (const auto& line : Summary(information))
            Print(L"  " + line);
        // Saving comes last, so the "created" lines may already be printed when it fails; only the
        // "saved" line below confirms the project was written.
        m_frame.SaveDtm(tag);
    } catch (...) {
        m_frame.GiveUpUnwrittenProject();
        throw;
    }
    Print(L"saved the project in " + m_frame.Project().Folder());
}

void FrameCommands::Open()
{
    // Checked outside the try block, since nothing has been opened yet that would have to be given
    // up.
    NeedProject();
    // One that fails leaves no lock file it made.
    try {
        m_frame.OpenProject();
    } catch (...) {
        m_frame.GiveUpUnwrittenProject();
        throw;
    }
    std::size_t count = m_frame.Tree().Size();
    Data(L"project " + m_frame.Project().Folder() + L": " + std::to_wstring(count) + (count == 1 ? L" DTM" : L" DTMs"));
    for (const auto& line : TreeLines())
        Data(L"  " + line);
}

void FrameCommands::Remove(const std::wstring& systemTag)
{
    NeedProject();
    std::vector<std::wstring> below;
    // One that fails or is refused before it wrote the index leaves no
    // lock file it made.
    try {
        m_frame.OpenProject();
        // The tags are copied before the removal, because RemoveDtm takes these nodes out of the
        // tree. Removing A with B below it prints "removed A with B from the project" and the
        // folder.
        for (Topology::Node* n : m_frame.Tree().SubtreeBottomUp(systemTag))
            if (n->systemTag != systemTag)
                below.push_back(n->systemTag);
        m_frame.RemoveDtm(systemTag);
    } catch (...) {
        m_frame.GiveUpUnwrittenProject();
        throw;
    }
    std::wstring line = L"removed " + systemTag;
    if (!below.empty()) {
        line += L" with";
        for (const auto& tag : below)
            line += L" " + tag;
    }
    Print(line + L" from the project " + m_frame.Project().Folder());
}

void FrameCommands::NeedProject() const
{
    // A mistyped folder must not pass for an empty project.
    if (!m_frame.Project().Exists())
        throw FrameError(L"there is no project in " + m_frame.Project().Folder() + L" (fdtframe create or scan makes one)");
}

std::vector<std::wstring> FrameCommands::Summary(const std::wstring& information)
{
    FrameDocuments::Information info = FrameDocuments::ReadInformation(information);
    std::vector<std::wstring> lines;
    // An empty part drops out with its separator: name X, version 2 and no vendor give "DTM: X 2".
    std::wstring dtm = L"DTM: " + (info.name.empty() ? std::wstring(L"(no name)") : info.name);
    if (!info.version.empty())
        dtm += L" " + info.version;
    if (!info.vendor.empty())
        dtm += L", " + info.vendor;
    if (!info.fdtVersion.empty())
        dtm += L", FDT " + info.fdtVersion;
    lines.push_back(dtm);
    std::wstring types = L"device types:";
    for (const auto& t : info.deviceTypes)
        types += L" \"" + t + L"\"";
    lines.push_back(types);
    return lines;
}

std::vector<std::wstring> FrameCommands::TreeLines() const
{
    std::vector<std::wstring> lines;
    const Topology& tree = m_frame.Tree();
    // A std::function, so that the lambda can call itself; depth 2 indents by four spaces.
    std::function<void(const Topology::Node&, std::size_t)> show = [&](const Topology::Node& node, std::size_t depth) {
        std::wstring line(depth * 2, L' ');
        line += node.systemTag + L"  " + node.progId;
        if (!node.channelPath.empty())
            line += L"  on " + node.channelPath;
        lines.push_back(line);
        for (Topology::Node* child : tree.Children(node.systemTag))
            show(*child, depth + 1);
    };
    // Starts only at DTMs without a parent in the tree, as the recursion reaches the others. One
    // whose parent tag isn't found is shown at the margin, not lost.
    for (Topology::Node* n : tree.TopDown())
        if (n->parentTag.empty() || !tree.Find(n->parentTag))
            show(*n, 0);
    return lines;
}

} // namespace frame
