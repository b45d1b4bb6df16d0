/*
 * Grows a text to a wanted size by putting numbered copies of an element before a marker, with the
 * tail kept behind them.
 */
#include "tests/support/grownfile.h"

#include <stdexcept>

namespace zeltest {

std::string GrownTo(const std::string& text, const std::string& before, const std::string& element, std::size_t bytes)
{
    const std::size_t at = before.empty() ? text.size() : text.rfind(before);
    if (at == std::string::npos)
        throw std::invalid_argument("no \"" + before + "\" to grow the text before");
    std::string grown = text.substr(0, at);
    grown.reserve(bytes + element.size() + text.size());
    // The tail still to be added counts too: "<a></a>" grown before "</a>" with "#" to 10 bytes
    // starts at 3 + 4 and ends as "<a>012</a>".
    for (std::size_t n = 0; grown.size() + text.size() - at < bytes; ++n) {
        std::string one = element;
        for (std::size_t mark = one.find('#'); mark != std::string::npos; mark = one.find('#', mark))
            one.replace(mark, 1, std::to_string(n));
        grown += one;
    }
    return grown + text.substr(at);
}

} // namespace zeltest
