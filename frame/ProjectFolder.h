// The project folder: an index of the project's DTMs (ProgID, system tag,
// place in the tree, data-set file) and one file per DTM holding its data
// set, the bytes its IPersistStreamInit::Save wrote. Every file is written
// to a temporary name first and then renamed over the old one, so a crash
// leaves either the old or the new file, never half of one.
#pragma once

#include "frame/FrameError.h"

#include "platform/base/regularfile.h"

#include <string>
#include <vector>

namespace frame {

class ProjectFolder {
public:
    struct Entry {
        std::wstring systemTag;
        std::wstring progId;
        std::wstring parentTag;
        std::wstring channelPath;
        std::wstring dataSetFile; // a plain file name inside the folder
    };

    explicit ProjectFolder(std::wstring folder);

    // <root>/projects/default.
    static std::wstring DefaultFolder();

    const std::wstring& Folder() const { return m_folder; }
    std::wstring IndexPath() const { return m_folder + L"/project.xml"; }
    // FrameError naming the folder when something other than a folder
    // stands there (a file): no command looks for its project in it.
    void RefuseWhatIsNoFolder() const;
    // Whether the folder holds a project (its index).
    bool Exists() const;

    // The entries, parents before their children; none when there is no
    // index yet. FrameError for an index that cannot be read or is damaged.
    std::vector<Entry> ReadIndex() const;
    // Creates the folder, each missing level; FrameError when it cannot.
    // The folders it made, from the top down.
    std::vector<std::wstring> CreateFolder() const;
    // Creates the folder when needed; FrameError when it cannot be written.
    void WriteIndex(const std::vector<Entry>& entries) const;

    struct DataSet {
        std::wstring file; // a plain file name inside the folder
        std::string bytes;
    };
    // The data sets and the index as one save: each is written whole beside
    // its file first, and only once all of them are on the disk do they
    // take their names, the index last. A write that fails leaves the
    // folder as it was (FrameError naming the file and the reason).
    void WriteProject(const std::vector<DataSet>& dataSets, const std::vector<Entry>& entries) const;

    // FrameError naming those of the files (plain names in the folder)
    // where something stands: new files of the project are never made
    // over files it did not write.
    void RefuseForeignFiles(const std::vector<std::wstring>& files) const;
    // The refusal that names them ("a, b").
    static FrameError ForeignFiles(const std::wstring& folder, const std::wstring& names);

    std::string ReadDataSet(const std::wstring& file) const;
    void WriteDataSet(const std::wstring& file, const std::string& bytes) const;
    // A file that is not there is no failure.
    void DeleteDataSet(const std::wstring& file) const;

    // A file name for a DTM's data set, made from its system tag, that none
    // of `taken` has.
    static std::wstring DataSetFileFor(const std::wstring& systemTag, const std::vector<std::wstring>& taken);

private:
    // The index document of the entries.
    static std::string IndexBytes(const std::vector<Entry>& entries);
    void WriteAtomically(const std::wstring& path, const std::string& bytes) const;
    // The file's bytes; FrameError for anything but a regular file within
    // the bound of its kind.
    std::string ReadWhole(const std::wstring& path, platform::FileKind kind) const;

    std::wstring m_folder;
};

} // namespace frame
