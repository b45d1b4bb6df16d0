// A plain file behind a handle (the layer's own; callers use CreateFileW).
#pragma once

#include "platform/base/files.h"

#include <string>

namespace platform {

class PlainFile : public FileObject {
public:
    // Takes the descriptor over; device and inode name the file for the
    // share table.
    PlainFile(int fd, DWORD access, DWORD share, unsigned long long device, unsigned long long inode);
    ~PlainFile() override;

    bool Read(void* buffer, DWORD toRead, DWORD& read) override;
    [[nodiscard]] bool Write(const void* buffer, DWORD toWrite, DWORD& written) override;
    [[nodiscard]] bool Flush() override;
    bool Size(ULONGLONG& size) override;
    bool Seek(LONGLONG distance, DWORD method, ULONGLONG& position) override;
    void OnClose() override;
    bool Lock(bool exclusive, bool wait) override;
    bool Unlock() override;
    bool Truncate() override;

    // Whether the handles of this process allow another open of the file
    // with `access` and `share` (Windows sharing rules).
    static bool SharingAllows(unsigned long long device, unsigned long long inode, DWORD access, DWORD share);
    // Whether the file (device and inode) is open without FILE_SHARE_DELETE.
    static bool OpenWithoutShareDelete(unsigned long long device, unsigned long long inode);

private:
    int m_fd;
    unsigned long long m_device;
    unsigned long long m_inode;
    bool m_registered = true;
};

} // namespace platform
