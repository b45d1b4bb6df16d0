// A page's section of the documentation report, as a documentation run
// writes it into a file below the test's root.
#pragma once

#include "FileHandler.h"
#include "ViewManager.h"

#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The page's section in the new report file `name`, line by line.
template <class PageFixture>
std::vector<std::string> ReportSection(const zeltest::TempRoot& root, PageFixture& p, const std::string& name)
{
    FileHandler report;
    EXPECT_TRUE(report.OpenFile(L"C:\\Talvoren\\Doc", _bstr_t(name.c_str())));
    p.viewManager.SetDocumentationFlag(true);
    p.page->ExportDocumentation(report);
    EXPECT_TRUE(report.CloseFile());
    const std::string content = zeltest::ReadFile(root.Path() / "drive_c" / "Talvoren" / "Doc" / name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}
