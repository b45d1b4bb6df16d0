/*
 * Turns a bus category text into a new bus-information object. Two categories are built in; the
 * others are cloned from prototypes in one map that Create and Register share under its mutex.
 */
#include "UserDefinedBusInfos.h"

#include "BusInformation.h"
#include "HART/SlaveAddressInfo.h"
#include "Profibus/MasterSlaveBusInfo.h"
#include "StringUtilities.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::wstring, std::unique_ptr<CBusInformation>> prototypes;
};

Registry& Prototypes()
{
    static Registry registry;
    return registry;
}

} // namespace

CBusInformation* CUserDefinedBusInfos::Create(const _bstr_t& busCategory)
{
    if (CStringUtilities::Equals(busCategory, kProfibusCategory, true))
        return new CMasterSlaveBusInfo;
    if (CStringUtilities::Equals(busCategory, kHartCategory, true))
        return new CSlaveAddressInfo;
    // The built-in categories are tested first, so a prototype registered under either of their
    // texts is not used.
    Registry& registry = Prototypes();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.prototypes.find(busCategory.str());
    // Cloned while the guard is held, so a concurrent Register cannot delete the prototype during
    // the copy.
    return it == registry.prototypes.end() ? nullptr : it->second->Clone();
}

void CUserDefinedBusInfos::Register(const _bstr_t& busCategory, CBusInformation* prototype)
{
    Registry& registry = Prototypes();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.prototypes[busCategory.str()].reset(prototype);
}
