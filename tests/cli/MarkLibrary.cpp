// A library that only leaves a mark when it is loaded: its constructor
// creates the file $ZEL_MARK names. A test names it as a server where no
// program should load one from, and looks for the mark.
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void LeaveTheMark()
{
    if (const char* mark = std::getenv("ZEL_MARK"))
        if (std::FILE* file = std::fopen(mark, "w"))
            std::fclose(file);
}

} // namespace
