// A frame on the test's thread, over a project folder in the test's own
// root, with the fake DTM server registered there; its printed lines and
// warnings are kept for the test.
#pragma once

#include "fakedtm/FakeDtm.h"

#include "frame/Frame.h"
#include "frame/ServerRegistration.h"
#include "platform/base/text.h"
#include "tests/support/temproot.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace frametest {

// Registers the fake server before each test and hands out frames over one project folder.
// Options() builds settings whose callbacks fill the fixture's line lists, MakeFrame() owns the
// frames made from them, and Fake() and Journal() look behind a frame at what the fake DTM
// recorded. Several frames may live at once, all on the same folder.
class FrameFixture : public zeltest::TempRootTest {
protected:
    void SetUp() override
    {
        auto outcomes = frame::ServerRegistration::RegisterAll(platform::FromUtf8(FAKEDTM_FOLDER));
        // A failed assertion here skips the test's body, and the size check keeps the index below
        // in range.
        ASSERT_EQ(outcomes.size(), 1u);
        ASSERT_EQ(outcomes[0].result, S_OK);
    }

    std::wstring ProjectFolder() const { return platform::FromUtf8((root.Path() / "project").string()); }

    frame::FrameOptions Options()
    {
        frame::FrameOptions options;
        options.projectFolder = ProjectFolder();
        // The callbacks hold this fixture's pointer, so a frame using them must not outlive it.
        options.print = [this](const std::wstring& line) { printed.push_back(line); };
        options.warn = [this](const std::wstring& line) { warnings.push_back(line); };
        return options;
    }

    frame::Frame& MakeFrame() { return MakeFrame(Options()); }
    frame::Frame& MakeFrame(const frame::FrameOptions& options)
    {
        // Frames are held by pointer, so references given out earlier survive the vector's growth,
        // until frames is cleared.
        frames.push_back(std::make_unique<frame::Frame>(options));
        return *frames.back();
    }

    static CComPtr<IFakeDtm> Fake(frame::Frame& f, const std::wstring& tag)
    {
        CComPtr<IFakeDtm> fake;
        // The reference QueryInterface adds passes to the smart pointer, which releases it.
        f.Dtm(tag)->QueryInterface(uuidof<IFakeDtm>(), reinterpret_cast<void**>(&fake.p));
        return fake;
    }

    static std::vector<std::wstring> Journal(IFakeDtm* fake)
    {
        _bstr_t text;
        fake->GetJournal(text.GetAddress());
        std::vector<std::wstring> lines;
        std::wstringstream in(text.str());
        // A trailing newline adds no empty entry: "a\nb\n" gives two lines.
        for (std::wstring line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line)
    {
        // Whole lines are compared, so part of a line does not match.
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::vector<std::wstring> printed;
    std::vector<std::wstring> warnings;
    // Destroyed before the root folder goes.
    std::vector<std::unique_ptr<frame::Frame>> frames;

    void TearDown() override { frames.clear(); }
};

} // namespace frametest
