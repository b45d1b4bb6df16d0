// The answers a serial port owes, kept in "<root>/ports/<port>.owed": the
// device the port stood for ("device PATH"; a file of another device is
// none of this port's, as where a port name is mapped anew), then a line
// for each peer: "r" (a raw Modbus peer) or "f" (an adapter's), its head
// bytes in hexadecimal ("-" for none; earlier versions left the field out),
// the count of answers, their length and the tick by which the last can
// come. Written as it changes, not only at the end, so that a process
// killed on the way leaves it right; written whole beside it and renamed
// over it, so that a kill or a full disk leaves what was kept before. A
// line that cannot be read, or one without its end, is left out.
#pragma once

#include "OwedStore.h"

#include <string>

class OwedFile : public OwedStore {
public:
    // `port`: the port's name as the link opens it ("COM5", "\\.\COM5").
    explicit OwedFile(const std::wstring& port);

    std::vector<Owed> Load() override;
    bool Save(const std::vector<Owed>& owed) override;

    // The file's path (UTF-8); empty for a port name that names no file.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_device;
};
