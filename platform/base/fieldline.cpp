/*
 * Joins text fields into one line and splits it again, escaping the separator and the escape sign
 * so that each field comes back unchanged.
 */
#include "platform/base/fieldline.h"

namespace platform {

std::wstring JoinFields(const std::vector<std::wstring>& fields)
{
    std::wstring line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += L';';
        for (wchar_t c : fields[i]) {
            // Escaping "%" too keeps a field that already holds "%3B" apart from an escaped ";":
            // it travels as "%253B".
            if (c == L'%')
                line += L"%25";
            else if (c == L';')
                line += L"%3B";
            else
                line += c;
        }
    }
    return line;
}

std::vector<std::wstring> SplitFields(std::wstring_view line)
{
    // Starts with one field, so an empty line gives one empty field, not none.
    std::vector<std::wstring> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const std::wstring_view rest = line.substr(i);
        if (line[i] == L';') {
            fields.emplace_back();
        } else if (rest.substr(0, 3) == L"%25") {
            fields.back() += L'%';
            // Skips the two digits, so decoded text is never decoded again: "%253B" ends as "%3B".
            i += 2;
        } else if (rest.substr(0, 3) == L"%3B") {
            fields.back() += L';';
            i += 2;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

} // namespace platform
