// Files grown large and still well-formed, for the bounds of what the
// system reads: the heaviest kind of a large file (many elements or lines
// to parse and keep), not a sparse one a reader refuses at its first byte.
#pragma once

#include <cstddef>
#include <string>

namespace zeltest {

// `text` with `element` repeated before the last `before` in it (at its end
// when `before` is empty) until it holds at least `bytes` bytes; each "#"
// in `element` becomes the element's number, so no two are the same.
std::string GrownTo(const std::string& text, const std::string& before, const std::string& element, std::size_t bytes);

} // namespace zeltest
