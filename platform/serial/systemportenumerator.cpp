/*
 * Joins the port map, which gives COM numbers to device paths, with what libserialport knows about
 * the devices. FriendlyNames walks the map and names the entries whose path exists.
 * UsbSerialDevices goes the other way: it walks the library's ports and looks up the COM number of
 * each USB one. Both read the system afresh at each call and keep no state.
 */
#include "platform/serial/systemportenumerator.h"

#include "platform/base/text.h"
#include "platform/serial/portmap.h"

#include <libserialport.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace platform::serial {
namespace {

// Resolves symbolic links, so that two paths to one device compare equal. A path that cannot be
// resolved gives an empty string, not an exception.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    auto p = fs::canonical(path, ec);
    return ec ? std::string() : p.string();
}

std::wstring Text(const char* text) { return text ? FromUtf8(text) : std::wstring(); }

struct PortFree {
    void operator()(sp_port* port) const { sp_free_port(port); }
};

} // namespace

std::wstring SystemPortEnumerator::DescriptionOf(const std::string& devicePath)
{
    std::string device = Canonical(devicePath);
    sp_port* found = nullptr;
    // The order matters: an unresolved path or a pseudo-terminal is settled before the library is
    // asked, and `found` is used only after SP_OK.
    if (device.empty() || device.rfind("/dev/pts/", 0) == 0 || sp_get_port_by_name(device.c_str(), &found) != SP_OK)
        return L"Virtual Serial Port";
    std::unique_ptr<sp_port, PortFree> port(found);
    if (sp_get_port_transport(port.get()) != SP_TRANSPORT_USB)
        return L"Communications Port";
    return fs::path(device).filename().string().rfind("ttyACM", 0) == 0 ? L"USB Serial Device" : L"USB Serial Port";
}

std::vector<std::wstring> SystemPortEnumerator::FriendlyNames()
{
    std::vector<std::wstring> names;
    for (unsigned n : MappedComPorts()) {
        auto path = ResolveComPort(n);
        std::error_code ec;
        if (!path || !fs::exists(*path, ec))
            continue; // not present
        // A description set for the COM number wins; the device is examined only when there is
        // none.
        std::wstring description = ComPortDescription(n);
        if (description.empty())
            description = DescriptionOf(*path);
        names.push_back(description + L" (COM" + std::to_wstring(n) + L")");
    }
    return names;
}

std::vector<UsbSerialDevice> SystemPortEnumerator::UsbSerialDevices()
{
    std::vector<UsbSerialDevice> devices;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK)
        return devices;
    auto mapped = MappedComPorts();
    for (sp_port** p = ports; *p; ++p) {
        if (sp_get_port_transport(*p) != SP_TRANSPORT_USB)
            continue;
        UsbSerialDevice d;
        int vendor = 0, product = 0, bus = 0, address = 0;
        if (sp_get_port_usb_vid_pid(*p, &vendor, &product) == SP_OK) {
            d.vendorId = static_cast<unsigned>(vendor);
            d.productId = static_cast<unsigned>(product);
        }
        d.manufacturer = Text(sp_get_port_usb_manufacturer(*p));
        d.description = Text(sp_get_port_usb_product(*p));
        d.serialNumber = Text(sp_get_port_usb_serial(*p));
        // Bus 1 and address 4 give "1-4"; when the library has no address the location keeps its
        // initial value.
        if (sp_get_port_usb_bus_address(*p, &bus, &address) == SP_OK)
            d.location = std::to_wstring(bus) + L"-" + std::to_wstring(address);
        if (d.description.empty())
            d.description = L"USB Serial Converter";
        const std::string device = Canonical(sp_get_port_name(*p));
        for (unsigned n : mapped) {
            auto path = ResolveComPort(n);
            // Both sides are canonical, so a port mapped through a link still matches. An empty
            // `device` must not match, or it would equal any mapped path that fails to resolve.
            // The first matching COM number is taken.
            if (path && !device.empty() && Canonical(*path) == device) {
                d.comPort = n;
                break;
            }
        }
        devices.push_back(std::move(d));
    }
    // The library owns the list and the strings of its ports, so it is freed only after the loop
    // has converted them.
    sp_free_port_list(ports);
    return devices;
}

} // namespace platform::serial
