#include "tests/support/CutTexts.h"

#include <sstream>

namespace testsupport {

namespace {

// A line of a cut text (after its indentation): cut "text" or cut tip "text".
bool ReadCut(const std::string& body, std::string& text, bool& tip)
{
    for (const std::string mark : {"cut \"", "cut tip \""})
        if (body.size() > mark.size() && body.compare(0, mark.size(), mark) == 0 && body.back() == '"') {
            text = body.substr(mark.size(), body.size() - mark.size() - 1);
            tip = mark == "cut tip \"";
            return true;
        }
    return false;
}

} // namespace

std::vector<CutText> CutTexts(const std::string& dump)
{
    std::vector<CutText> cuts;
    std::vector<std::string> windows; // the window line open at each depth
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        const std::string body = line.substr(indent);
        const std::size_t depth = indent / 2;
        CutText cut;
        if (ReadCut(body, cut.text, cut.tip)) {
            // Indented as the children of the window that shows it.
            if (depth > 0 && depth <= windows.size())
                cut.window = windows[depth - 1];
            cuts.push_back(cut);
            continue;
        }
        windows.resize(depth);
        windows.push_back(body);
    }
    return cuts;
}

std::string UnreadableTexts(const std::string& dump)
{
    std::string unreadable;
    for (const CutText& cut : CutTexts(dump))
        if (!cut.tip)
            unreadable += cut.window + ": cut \"" + cut.text + "\"\n";
    return unreadable;
}

} // namespace testsupport
