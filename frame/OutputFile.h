// A file a command writes when its work is done (the picture and the window
// dump of snapshot): checked before the work starts, so that a slip in its
// path costs no port, no DTM and no wait; and the folder of such files.
#pragma once

#include <string>

namespace frame {

class OutputFile {
public:
    // FrameError naming `what` and the system's reason when the file cannot
    // be written at `path`: its folder is missing, a folder stands there,
    // or it may not be written. Leaves the file as it was (none when there
    // was none).
    static void Check(const std::string& path, const std::wstring& what);
    // Makes the folder at `path` and every missing one above it, as the file
    // layer makes folders; one that cannot be made is left to the first
    // file written into it to say why.
    static void MakeFolders(const std::string& path);
};

} // namespace frame
