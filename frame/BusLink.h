// A communication DTM for one serial port (ZelCommDTM_Device, device type
// "Zel MB Serial Port") and the sensors below its channel "Address"
// (ZelModbusDTM_Sensor, device type "Zel MB Serial Sensor"), as the frame
// sets them up: the port and the read time-out go onto the DTM's serial
// settings page (page 100) as a user would enter them, the bus scan is the
// DTM's function 1, a sensor's bus address is the slave address of its bus
// information.
#pragma once

#include "frame/Frame.h"
#include "frame/LinkBounds.h"
#include "frame/PageSession.h"
#include "frame/PortChoice.h"

#include "platform/serial/serial.h"

#include <memory>
#include <string>
#include <vector>

namespace frame {

class BusLink {
public:
    static constexpr const wchar_t* kCommProgId = L"ZelCommDTM_Device.DTMCore.1";
    static constexpr const wchar_t* kPortDeviceType = L"Zel MB Serial Port";
    static constexpr const wchar_t* kBluetoothPortType = L"BT Wireless Port";
    static constexpr const wchar_t* kSensorProgId = L"ZelModbusDTM_Sensor.DTMCore.1";
    static constexpr const wchar_t* kSensorDeviceType = L"Zel MB Serial Sensor";
    static constexpr const wchar_t* kChannel = L"Address";

    // The kinds of link: "serial" (the default), "wireless" (radio through
    // the dongle) and "bluetooth"; each has its own device types.
    static bool IsLinkKind(const std::wstring& link);

    // The communication DTM named after the port (system tag "COM5"): the
    // one the frame holds, or a new one at the top of the tree, of the
    // link's device type. Its serial settings get the port and, when not 0,
    // the read time-out in ms. FrameError, before anything of it changes,
    // when the one the frame holds is of another kind of link than `link`
    // names; an empty `link` takes the one held as it is (a new one is
    // serial).
    BusLink(Frame& frame, const PortChoice& port, unsigned readTimeoutMs, const std::wstring& link = L"serial");

    const std::wstring& Tag() const { return m_tag; }
    // The communication DTM's pages (its control stand-in).
    PageSession& Pages() { return *m_pages; }
    // The stand-in leaves (the DTM's own control takes its place); the
    // pages and a scan are not to be used after.
    void ClosePages() { m_pages.reset(); }
    const PortChoice& Port() const { return m_port; }
    // The waits for work on this link, from its read time-out and line
    // settings as the DTM's serial settings hold them, and its kind.
    const LinkBounds& Bounds() const { return m_bounds; }

    // The DTM goes online (it opens the port). Every command brings its
    // link online here, a sensor's before the sensor, so a port that
    // fails says the same whichever command met it.
    void GoOnline();
    // Function 1 of the DTM, waited for to its end: the DTM keeps the
    // sensors below its channel and adds those that answer and that it does
    // not hold. Offline only. FrameError when no sensor gave a valid answer
    // (the DTM then keeps the sensors it had as they were), naming the
    // first wrong answer it got; what the DTM says of the sensors it holds
    // (one kept that did not answer soundly) is printed.
    void Scan();
    // The DTM's last error message since the link was made, as
    // `COM5 says "..."`; empty when it gave none.
    std::wstring Says() const { return Says(m_since); }

    struct Sensor {
        std::wstring systemTag;
        unsigned address = 0;
        std::wstring caption;
    };
    // The sensors below the channel, in the frame's order.
    std::vector<Sensor> Sensors() const;
    // Whether the last scan found the sensor: it is not one the project
    // held that the scan said it kept without its answer (silent, damaged,
    // another sensor answering at its address).
    bool Found(const Sensor& sensor) const;
    // A new sensor DTM below the channel with that bus address.
    std::wstring AddSensor(unsigned address);

    // A sensor DTM's bus address, and a new one for it.
    static unsigned BusAddress(Frame& frame, const std::wstring& systemTag);
    static void SetBusAddress(Frame& frame, const std::wstring& systemTag, unsigned address);

private:
    void Configure(unsigned readTimeoutMs);
    // FrameError naming both kinds when the DTM the frame holds for the
    // port is not of the device type `portType`.
    void NeedLinkOf(const std::wstring& portType) const;
    // The device type of the DTM the frame holds for the port.
    std::wstring HeldPortType() const;
    // The lines of a message of the scan (its title left out) when each
    // is headed by the system tag of one of the sensors, followed by a
    // blank; none otherwise.
    static std::vector<std::wstring> SensorNotes(const std::wstring& message, const std::vector<std::wstring>& tags);
    // The texts of the DTM's messages to the user since that event, and
    // the last of them (empty when there was none).
    std::vector<std::wstring> Messages(std::size_t from) const;
    std::wstring LastMessage(std::size_t from) const;
    std::wstring Says(std::size_t from) const;
    // The one line of a port the DTM could not work on since that event:
    // the port's cause ("COM5 (/dev/null) cannot be opened: it is no serial
    // line (...)", or the DTM's line settings it does not take) and the
    // DTM's own message; empty when the port opens and takes the settings.
    std::wstring PortFailure(std::size_t from) const;
    // The line settings in words: "19200 bit/s, no parity, 8 data bits, 2
    // stop bits".
    std::wstring LineText() const;

    Frame& m_frame;
    PortChoice m_port;
    std::wstring m_tag;
    std::wstring m_link; // the kind of link the command names
    std::wstring m_portType; // the device type of the port's DTM
    // The DTM of the port was there (a project's) before the link was made.
    bool m_inProject = false;
    const wchar_t* m_sensorType;
    LinkBounds m_bounds{0};
    // The rate, parity, data bits and stop bits the DTM's serial settings
    // hold, as the port takes them; rate 0 when they are no numbers.
    DCB m_line{};
    // The events before the link was made.
    std::size_t m_since = 0;
    // The sensors the project held that the last scan said it kept without
    // their answer.
    std::vector<std::wstring> m_notFound;
    // The communication DTM's pages, kept open so the frame hears the
    // scan's notifications.
    std::unique_ptr<PageSession> m_pages;
};

} // namespace frame
