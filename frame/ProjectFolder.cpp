/*
 * Keeps a project on disk as one XML index and a data-set file for each entry, all in a single
 * folder. Loading starts at ReadIndex, which checks the whole index before it hands out an entry;
 * the file name in an entry then goes to ReadDataSet, and both get their bytes through ReadWhole.
 * Saving goes through WriteProject, which stages the data sets and the index and then renames them
 * into place, or through WriteIndex and WriteDataSet, which replace one file each. The folder path
 * is the only state an object holds, so nothing is cached and a call sees the disk as it is at
 * that moment.
 */
#include "frame/ProjectFolder.h"

#include "frame/FrameError.h"

#include "platform/base/errors.h"
#include "platform/base/fileaccess.h"
#include "platform/base/filereplacement.h"
#include "platform/base/files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/msxml/msxml.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <set>

namespace frame {

namespace {

constexpr const wchar_t* kRootElement = L"FdtFrameProject";
constexpr const wchar_t* kDtmElement = L"Dtm";

// Reads the calling thread's last error, so it must run before any other system call that could
// replace that error.
std::wstring LastErrorText() { return platform::Win32MessageText(GetLastError()); }

// An attribute that is not there comes back as a variant that is no BSTR, so a missing attribute
// and an empty one both give an empty string. ReadIndex relies on this for its checks of required
// attributes and for entries without a parent.
std::wstring Attribute(IXMLDOMElement* element, const wchar_t* name)
{
    _variant_t value = element->getAttribute(name);
    return value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : std::wstring();
}

// A data-set file must stay inside the folder.
bool IsPlainFileName(const std::wstring& name)
{
    // Once both separators are excluded, "." and ".." are the names left that mean a folder; a
    // name such as "a..b" passes.
    return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos;
}

} // namespace

ProjectFolder::ProjectFolder(std::wstring folder) : m_folder(std::move(folder))
{
    // The other methods join names with "/", so trailing separators go: "/data/p//" becomes
    // "/data/p". The size test keeps a lone "/", which would otherwise become an empty path.
    while (m_folder.size() > 1 && (m_folder.back() == L'/' || m_folder.back() == L'\\'))
        m_folder.pop_back();
}

std::wstring ProjectFolder::DefaultFolder() { return platform::FromUtf8(platform::RootFolder()) + L"/projects/default"; }

void ProjectFolder::RefuseWhatIsNoFolder() const
{
    // The last test compares the whole value, not one bit: a reparse point with a further
    // attribute set does not pass by it.
    const DWORD attributes = GetFileAttributesW(m_folder.c_str());
    // Nothing there yet (a scan or create makes it), a folder, or a link
    // that leads nowhere, which making the folder names.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || attributes == FILE_ATTRIBUTE_REPARSE_POINT)
        return;
    throw FrameError(L"the project folder " + m_folder + (attributes & FILE_ATTRIBUTE_DEVICE ? L" is no folder" : L" is a file, not a folder"));
}

// Anything at the index's name counts, even a damaged index; only ReadIndex finds that out.
bool ProjectFolder::Exists() const { return GetFileAttributesW(IndexPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<ProjectFolder::Entry> ProjectFolder::ReadIndex() const
{
    std::wstring path = IndexPath();
    // Asked before ReadWhole, which throws for a file that is not there: a project without an
    // index is an empty one, not an error.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {};
    std::string bytes = ReadWhole(path, platform::FileKind::ProjectIndex);
    auto damaged = [&](const std::wstring& why) { return FrameError(L"the project index " + path + L" is damaged: " + why); };
    std::vector<Entry> entries;
    // The COM wrappers throw _com_error when a call fails; the handler below reports that as a
    // damaged index, so callers meet one kind of error.
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        if (doc->loadXML(_bstr_t(platform::FromUtf8(bytes))) != VARIANT_TRUE)
            throw damaged(std::wstring(doc->GetparseError()->Getreason()));
        IXMLDOMElementPtr root = doc->GetdocumentElement();
        if (!root || root->GettagName().str() != kRootElement)
            throw damaged(std::wstring(L"its root element is not ") + kRootElement);
        std::set<std::wstring> tags;
        std::set<std::wstring> files;
        // A bare element name selects direct children of the root only, in document order, which
        // the parent check below depends on.
        IXMLDOMNodeListPtr dtms = root->selectNodes(kDtmElement);
        for (LONG i = 0, n = dtms->Getlength(); i < n; ++i) {
            IXMLDOMElementPtr dtm = dtms->Getitem(i);
            // The values fill Entry by position, so their order must follow the order of its
            // fields.
            Entry e{Attribute(dtm, L"systemTag"), Attribute(dtm, L"progId"), Attribute(dtm, L"parentTag"),
                    Attribute(dtm, L"channelPath"), Attribute(dtm, L"dataSet")};
            std::wstring which = L"entry " + std::to_wstring(i + 1);
            if (e.systemTag.empty() || e.progId.empty())
                throw damaged(which + L" lacks its system tag or ProgID");
            // Children refer to their parent by system tag, so a tag that appeared twice would
            // leave the parent ambiguous.
            if (!tags.insert(e.systemTag).second)
                throw damaged(L"the system tag " + e.systemTag + L" appears twice");
            // Two entries with one file would overwrite each other's data set. The name goes into
            // the set only after it has passed as a plain one.
            if (!IsPlainFileName(e.dataSetFile) || !files.insert(e.dataSetFile).second)
                throw damaged(which + L" (" + e.systemTag + L") names no data-set file of its own in the folder");
            // Only entries already accepted are searched, so a parent listed later, an entry
            // naming itself and a cycle all fail here. With B (parent A) listed before A, B is
            // refused. Whoever walks the result can therefore build the tree in one pass.
            if (!e.parentTag.empty() && !std::any_of(entries.begin(), entries.end(), [&](const Entry& p) { return p.systemTag == e.parentTag; }))
                throw damaged(L"the parent " + e.parentTag + L" of " + e.systemTag + L" does not come before it");
            entries.push_back(std::move(e));
        }
    } catch (const _com_error& e) {
        throw damaged(FrameError::ResultText(e.Error()));
    }
    return entries;
}

// Writes the entries in the order given, so the caller must put parents before their children, or
// ReadIndex will refuse the result.
std::string ProjectFolder::IndexBytes(const std::vector<Entry>& entries)
{
    std::wstring xml;
    try {
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        IXMLDOMElementPtr root = doc->createElement(kRootElement);
        root->setAttribute(L"version", _variant_t(L"1"));
        doc->PutRefdocumentElement(root);
        for (const Entry& e : entries) {
            IXMLDOMElementPtr dtm = doc->createElement(kDtmElement);
            dtm->setAttribute(L"systemTag", _variant_t(e.systemTag.c_str()));
            dtm->setAttribute(L"progId", _variant_t(e.progId.c_str()));
            // An entry at the top of the tree gets neither attribute: a channel path without a
            // parent is not stored and reads back empty.
            if (!e.parentTag.empty()) {
                dtm->setAttribute(L"parentTag", _variant_t(e.parentTag.c_str()));
                dtm->setAttribute(L"channelPath", _variant_t(e.channelPath.c_str()));
            }
            dtm->setAttribute(L"dataSet", _variant_t(e.dataSetFile.c_str()));
            root->appendChild(dtm);
        }
        xml = doc->Getxml().str();
    } catch (const _com_error& e) {
        throw FrameError(L"the project index cannot be built: " + FrameError::ResultText(e.Error()));
    }
    // Stored as UTF-8, which ReadIndex converts back before it parses the text.
    return platform::ToUtf8(xml);
}

void ProjectFolder::WriteIndex(const std::vector<Entry>& entries) const
{
    // Built before the folder is touched, so entries that cannot be turned into XML leave no new
    // folder behind.
    const std::string bytes = IndexBytes(entries);
    CreateFolder();
    WriteAtomically(IndexPath(), bytes);
}

void ProjectFolder::WriteProject(const std::vector<DataSet>& dataSets, const std::vector<Entry>& entries) const
{
    // The index is built and every file name checked before anything is created on disk.
    const std::string index = IndexBytes(entries);
    for (const DataSet& d : dataSets)
        if (!IsPlainFileName(d.file))
            throw FrameError(L"\"" + d.file + L"\" is no data-set file of the project");
    CreateFolder();
    struct Staged {
        std::wstring path;
        std::unique_ptr<platform::FileReplacement> file;
        bool fresh; // nothing stood at its name
    };
    std::vector<Staged> staged;
    auto stage = [&](const std::wstring& path, const std::string& bytes) {
        // Whether the name is free must be found out before the commit, which puts a file there;
        // the clean-up after a failed commit goes by this answer.
        Staged s{path, std::make_unique<platform::FileReplacement>(path), GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES};
        // Flushed while still staged, so that a write error such as a full disk shows up here,
        // before any file has taken its name.
        if (!s.file->Begin() || !s.file->Write(bytes.data(), bytes.size()) || !s.file->Flush())
            throw FrameError(L"cannot write " + path + L": " + platform::Win32MessageText(s.file->Error()));
        staged.push_back(std::move(s));
    };
    // What is staged and not put in place goes with `staged`.
    for (const DataSet& d : dataSets)
        stage(m_folder + L"/" + d.file, d.bytes);
    // Staged last and so committed last: until then the old index stays in force, and the new one
    // never names a data set that is not yet in place.
    stage(IndexPath(), index);
    // With three data sets and the index, a failure at i = 2 means files 0 and 1 are in place:
    // those that are fresh are deleted, while 2 and 3 never took their names and are dropped with
    // `staged`.
    for (std::size_t i = 0; i < staged.size(); ++i) {
        if (staged[i].file->Commit())
            continue;
        const std::wstring error = platform::Win32MessageText(staged[i].file->Error());
        // The index names what it named: the data sets this save added
        // go again. One it replaced already keeps the new bytes; what
        // fails here is a rename, which a full disk does not stop.
        for (std::size_t j = 0; j < i; ++j)
            if (staged[j].fresh)
                DeleteFileW(staged[j].path.c_str());
        throw FrameError(L"cannot write " + staged[i].path + L": " + error);
    }
}

void ProjectFolder::RefuseForeignFiles(const std::vector<std::wstring>& files) const
{
    // A link counts too, even one that leads nowhere.
    std::wstring standing;
    // Goes through the whole list before refusing, so that one message names all the files in the
    // way.
    for (const std::wstring& file : files)
        if (GetFileAttributesW((m_folder + L"/" + file).c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (!standing.empty())
                standing += L", ";
            standing += file;
        }
    if (!standing.empty())
        throw ForeignFiles(m_folder, standing);
}

// Builds the error without throwing it; ProjectLock throws the same text for a lock file that no
// frame wrote.
FrameError ProjectFolder::ForeignFiles(const std::wstring& folder, const std::wstring& names)
{
    return FrameError(L"the folder " + folder + L" holds files the project did not write, and the project is not written over them: " + names);
}

std::string ProjectFolder::ReadDataSet(const std::wstring& file) const
{
    if (!IsPlainFileName(file))
        throw FrameError(L"\"" + file + L"\" is no data-set file of the project");
    return ReadWhole(m_folder + L"/" + file, platform::FileKind::DataSet);
}

void ProjectFolder::WriteDataSet(const std::wstring& file, const std::string& bytes) const
{
    if (!IsPlainFileName(file))
        throw FrameError(L"\"" + file + L"\" is no data-set file of the project");
    CreateFolder();
    WriteAtomically(m_folder + L"/" + file, bytes);
}

void ProjectFolder::DeleteDataSet(const std::wstring& file) const
{
    // Unlike reading and writing, a name that is not plain is passed over without an error, and
    // nothing is deleted.
    if (IsPlainFileName(file))
        DeleteFileW((m_folder + L"/" + file).c_str());
}

// The caller must add each name it gets to `taken` before asking for the next, since the folder
// itself is not looked at.
std::wstring ProjectFolder::DataSetFileFor(const std::wstring& systemTag, const std::vector<std::wstring>& taken)
{
    std::wstring base;
    // Testing for ASCII first keeps the result independent of the locale. Dots and separators
    // become "_", so the name always passes IsPlainFileName: "Tank 1/A" gives "Tank_1_A.dataset".
    for (wchar_t c : systemTag)
        base += (c < 128 && (std::iswalnum(c) || c == L'-' || c == L'_')) ? c : L'_';
    if (base.empty())
        base = L"dtm";
    std::wstring name = base + L".dataset";
    // Different tags can end in the same base, as "A 1" and "A/1" both give "A_1"; the second then
    // becomes "A_1-2.dataset".
    for (unsigned n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
        name = base + L"-" + std::to_wstring(n) + L".dataset";
    return name;
}

std::vector<std::wstring> ProjectFolder::CreateFolder() const
{
    // Each missing folder of the path, from the top down.
    std::vector<std::wstring> made;
    for (std::size_t at = 1; at != std::wstring::npos;) {
        // For "/a/b" the first round finds the separator at 2 and handles "/a"; the second finds
        // none, so substr takes the whole path "/a/b" and the loop ends after it.
        at = m_folder.find(L'/', at + 1);
        std::wstring part = m_folder.substr(0, at);
        // A file where the path needs a folder, or a link that leads to
        // none, is said as such, not as a path that is not there.
        const DWORD attributes = GetFileAttributesW(part.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        if (attributes != INVALID_FILE_ATTRIBUTES)
            throw FrameError(L"cannot create the project folder " + m_folder + L": " + part +
                             (attributes & FILE_ATTRIBUTE_REPARSE_POINT ? L" is a symbolic link that leads to no folder" : L" is a file, not a folder"));
        // Another process may create the folder between the test above and this call. That is
        // accepted, but the folder is left out of `made`, which lists only what this call created.
        if (CreateDirectoryW(part.c_str(), nullptr))
            made.push_back(part);
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            throw FrameError(L"cannot create the project folder " + part + L": " + LastErrorText());
    }
    return made;
}

void ProjectFolder::WriteAtomically(const std::wstring& path, const std::string& bytes) const
{
    // A new file beside it, renamed over it once whole: a failed or killed
    // write leaves the file the project had.
    platform::FileReplacement file(path);
    // A step runs only when the one before it succeeded, so Error() tells of the first failure.
    if (!file.Begin() || !file.Write(bytes.data(), bytes.size()) || !file.Commit())
        throw FrameError(L"cannot write " + path + L": " + platform::Win32MessageText(file.Error()));
}

std::string ProjectFolder::ReadWhole(const std::wstring& path, platform::FileKind kind) const
{
    // Regular files only, of a size a project can have, checked before
    // anything is read: a pipe would block the frame for ever and a huge
    // file would be read whole into memory. A link is refused: it could
    // lead the frame to any file outside the folder.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw FrameError(L"cannot read " + path + L": " + LastErrorText());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        throw FrameError(L"cannot read " + path + L": it is a symbolic link, and a project reads only its own files");
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        throw FrameError(L"cannot read " + path + L": it is no regular file");
    // The flag opens a link itself instead of following it, which covers a link put at the name
    // after the attributes were read. The handle has no owner object, so any new way out of this
    // function must close it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw FrameError(L"cannot read " + path + L": " + LastErrorText());
    const std::uint64_t maxBytes = platform::ReadBoundOf(kind);
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // Both halves are joined before comparing: high 1 with low 0 is 4294967296 bytes, which low
    // alone would show as 0.
    if ((static_cast<std::uint64_t>(high) << 32 | low) > maxBytes) {
        CloseHandle(file);
        throw FrameError(L"cannot read " + path + L": it is " + platform::TooLargeText(kind));
    }
    std::string bytes;
    bytes.reserve(low);
    char buffer[65536];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            // Taken before CloseHandle, which could replace the last error.
            std::wstring error = LastErrorText();
            CloseHandle(file);
            throw FrameError(L"cannot read " + path + L": " + error);
        }
        // A successful read of no bytes is the end of the file.
        if (read == 0)
            break;
        // Tested before the append, so `bytes` never grows beyond the bound, whatever size was
        // reported at the start.
        if (bytes.size() + read > maxBytes) { // grew while it was read
            CloseHandle(file);
            throw FrameError(L"cannot read " + path + L": it grew while it was read");
        }
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return bytes;
}

} // namespace frame
