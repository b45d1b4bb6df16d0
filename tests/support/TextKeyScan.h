// The text keys a DTM's code asks for, read from its sources without
// parsing C++: the keys written out whole in string literals, a page's
// prefix joined with the suffixes the page uses, and the literals handed to
// a one-line text helper joined with the helper's prefix. Keys the code
// builds from numbers or tables at run time are not found here.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A key and the source file (path) that asks for it.
using SourceKey = std::pair<std::string, std::string>;

// The keys the .cpp files directly in the folders ask for. A helper that a
// class defines (Class::Name) serves every file of the folders; one a file
// defines for itself serves that file and hides a class's of the same name.
std::set<SourceKey> TextKeysIn(const std::vector<std::filesystem::path>& folders);

} // namespace testsupport
