// A port enumerator that answers what a test put into it.
#pragma once

#include "platform/serial/portenumerator.h"

#include <mutex>

namespace platform {

// Stands in for the system's port enumeration with two lists that a test sets and may replace at
// any time. Setters and getters take the same lock, and getters return copies, so a list handed
// out stays unchanged when another thread sets a new one.
class ScriptedPortEnumerator : public IPortEnumerator {
public:
    void SetFriendlyNames(std::vector<std::wstring> names)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_names = std::move(names);
    }
    void SetUsbSerialDevices(std::vector<UsbSerialDevice> devices)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_devices = std::move(devices);
    }
    std::vector<std::wstring> FriendlyNames() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_names;
    }
    std::vector<UsbSerialDevice> UsbSerialDevices() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_devices;
    }

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_names;
    std::vector<UsbSerialDevice> m_devices;
};

} // namespace platform
