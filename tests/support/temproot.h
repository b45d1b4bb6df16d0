// A fresh root folder for the system's files, for the life of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace zeltest {

// Points ZELDTM_ROOT at a new empty temporary folder and removes the folder
// (and restores the variable) when it goes.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::string m_previous;
    bool m_hadPrevious = false;
};

// A test fixture with its own root folder.
class TempRootTest : public ::testing::Test {
protected:
    TempRoot root;
};

// The folder of the running test program.
std::filesystem::path ProgramFolder();

// The file's whole content ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& content);
// Every file and folder below `folder` (relative path) with the file's
// content ("<folder>" for a folder, "<other>" for anything else); empty
// when the folder is not there.
std::map<std::string, std::string> FolderContent(const std::filesystem::path& folder);

} // namespace zeltest
