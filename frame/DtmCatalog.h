// Which registered DTM class serves a device type. A DTMInit document names
// a device type, not a class; as any FDT frame, ours learns the device
// types of the DTM classes in the registry (those in an FDT DTM component
// category) by asking each class once for its information document, and
// keeps what it learnt for its lifetime.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace frame {

class DtmCatalog {
public:
    struct DeviceType {
        std::wstring progId;
        std::wstring name;
        std::wstring vendor;
    };
    // Gives the information document of a class (or throws FrameError).
    using Probe = std::function<std::wstring(const std::wstring& progId)>;

    // The ProgIDs of the registered classes in an FDT DTM category, in
    // ProgID order.
    static std::vector<std::wstring> DtmClasses();

    // The class of the first device type with that name (and vendor, when
    // both name one); empty when none serves it. The first call probes every
    // DTM class; a class that cannot be probed is left out (and reported
    // through `skipped`).
    std::wstring FindClass(const std::wstring& name, const std::wstring& vendor, const Probe& probe,
                           const std::function<void(const std::wstring& progId, const std::wstring& why)>& skipped);

    const std::vector<DeviceType>& DeviceTypes() const { return m_types; }

private:
    bool m_built = false;
    std::vector<DeviceType> m_types;
};

} // namespace frame
