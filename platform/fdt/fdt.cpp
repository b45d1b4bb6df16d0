// The declarations of this folder are binary contracts between modules that
// never link against each other. Checked once here, when the layer is built:
// each is a dual interface without data of its own, so an object's pointer
// to it is a pointer to its virtual table and nothing else.
#include "platform/fdt/fdt.h"

#include <type_traits>

namespace {

template <class... Itf>
constexpr bool AreDataFreeDualInterfaces()
{
    return ((std::is_base_of_v<IDispatch, Itf> && std::is_abstract_v<Itf> && sizeof(Itf) == sizeof(void*)) && ...);
}

static_assert(AreDataFreeDualInterfaces<
              IDtm, IDtmActiveXInformation, IDtmInformation, IDtmParameter, IFdtEvents, IDtmChannel,
              IFdtChannel, IFdtCommunication, IFdtCommunicationEvents, IFdtCommunicationEvents2,
              IFdtChannelSubTopology, IFdtChannelSubTopology2, IFdtFunctionBlockData, IFdtChannelScan,
              IDtmActiveXControl,
              IFdtContainer, IFdtActiveX, IFdtDialog, IFdtTopology, IDtmEvents, IDtmEvents2, IDtmAuditTrailEvents,
              IFrameScanEvents, IExplorerFrame,
              IDTMBaseServices, IUpdateUI, IChannelConfiguration, ILinkedDTMList, IChannelCollection,
              IChannelDictionaryAdmin>());

} // namespace
