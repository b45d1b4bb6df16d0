// The answers a serial port owes, and what is known of the peers that owe
// them, kept in "<root>/ports/<port>.owed": the device the port stood for
// ("device PATH", and "instance TIME", when the system made it: a file of
// another device is none of this port's, as where a port name is mapped
// anew or a device made anew at the path), then for each peer ("r" a raw
// Modbus peer,
// "f" an adapter's, then its head bytes in hexadecimal, "-" for none):
//   r 01 COUNT LENGTH UNTIL          what earlier versions read: the count
//                                    of answers, their length (0: several
//                                    or framed) and the tick by which the
//                                    last can come
//   a r 01 SENT LENGTH WINDOW UNTIL GIVENUP REQUEST
//                                    each answer owed, oldest first: its
//                                    request's tick, its length, the end of
//                                    its attempt's time, the least time it
//                                    is awaited, 1 where its attempt gave up
//                                    on it, its request's bytes ("-": none)
//   p r 01 HEARD LATE SLOWEST PAID BASE REFUSED ARRIVED
//                                    what is known of the peer
// A file with no "a" or "p" line is an earlier version's (four fields: a
// peer without head bytes, older still): each of its answers is owed until
// its tick, as it was then. Written whole beside it and renamed over it, so
// that a kill or a full disk leaves what was kept before. A line that cannot
// be read, or one without its end, is left out, and the load says the file
// was not read whole.
#pragma once

#include "OwedStore.h"

#include <string>

class OwedFile : public OwedStore {
public:
    // `port`: the port's name as the link opens it ("COM5", "\\.\COM5").
    explicit OwedFile(const std::wstring& port);

    Kept Load() override;
    bool Save(const std::vector<Peer>& peers) override;
    std::wstring Where() const override;

    // The file's path (UTF-8); empty for a port name that names no file.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_device;
    // The device's own: when the system made it.
    std::string m_instance;
};
