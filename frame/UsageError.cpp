/*
 * Builds the exception's single message from the separate problem lines.
 */
#include "frame/UsageError.h"

#include "platform/base/text.h"

namespace frame {

namespace {

std::wstring Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return platform::FromUtf8(text);
}

} // namespace

// The base is built first, so Joined reads the lines before they are moved.
UsageError::UsageError(std::vector<std::string> lines) : FrameError(Joined(lines)), m_lines(std::move(lines)) {}

} // namespace frame
