// The version of an in-process server, from its library's version record.
#pragma once

#include <string>

namespace frame {

class ServerVersion {
public:
    // The file version of the library at `file` ("1.6.1.0"); empty when the
    // file carries no version record.
    static std::wstring Of(const std::wstring& file);
};

} // namespace frame
