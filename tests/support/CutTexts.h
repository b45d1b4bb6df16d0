// Texts a picture of a window shows cut short with "...", read from its
// window dump (fdtframe snapshot --dump, the live window's ZEL_GUI_DUMP):
// the renderer measures every text as it paints it and notes, under the
// window that shows it, each one too wide for its place, and whether the
// tooltip over it shows it whole.
//
//     EXPECT_EQ(testsupport::UnreadableTexts(dump), "") << "page 4500";
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct CutText {
    std::string window; // the dump line of the window that shows it, unindented
    std::string text;   // the whole text
    bool tip = false;   // the tooltip over it shows it whole
};

// Every cut text of the dump, in its order.
std::vector<CutText> CutTexts(const std::string& dump);

// The cut texts that no tooltip shows whole, one line each
// (<window line>: cut "<text>"); empty when the whole page can be read.
std::string UnreadableTexts(const std::string& dump);

} // namespace testsupport
