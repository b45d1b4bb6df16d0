// The FDT and satellite declarations are contracts with modules that are
// built apart: the published interface ids, ids that never collide, and the
// virtual-table slots that callers reach by position.
#include "platform/fdt/fdt.h"

#include "tests/support/VtableSlot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

namespace {

using testsupport::Slot;
using testsupport::VtableSlot;

// Pairs an id with its spelling in the source, so that a failed check can print which declaration
// is wrong. The name points at a string literal and is not owned.
struct NamedGuid {
    const char* name;
    GUID value;
};

// Takes the id that is attached to a C++ type; the type's own name becomes the label through the #
// operator.
#define ITF(T) NamedGuid{#T, uuidof<T>()}
// For ids that exist as plain GUID constants, such as type libraries, categories and classes,
// where uuidof has no type to ask.
#define CONST_GUID(G) NamedGuid{#G, G}

// The comparison runs on text, so the expected literals must use the form that GuidToString
// returns: braces, dashes and upper-case digits.
TEST(FdtIds, PublishedIdsAreTheFdtOnes)
{
    // The expected ids are written out here and not taken from the header. A digit changed in a
    // declaration therefore fails, although everything built against that header would still agree
    // with itself.
    const struct {
        NamedGuid id;
        const wchar_t* expected;
    } cases[] = {
        {ITF(IDtmParameter), L"{036D147D-387B-11D4-86E1-00E0987270B9}"},
        {ITF(IDtmActiveXControl), L"{036D1486-387B-11D4-86E1-00E0987270B9}"},
        {ITF(IFdtCommunication), L"{039ECFC4-9CA8-44E6-944D-B37F288A34D8}"},
        {ITF(IFdtCommunicationEvents), L"{036D1485-387B-11D4-86E1-00E0987270B9}"},
        {ITF(IFdtCommunicationEvents2), L"{7A0AEF6A-A9E7-4673-8F45-01B8AC28F55D}"},
        {ITF(IFdtContainer), L"{036D1487-387B-11D4-86E1-00E0987270B9}"},
        {ITF(IDtmEvents), L"{F15BA42E-BBF1-42ED-8009-7F664A002CFB}"},
        {ITF(IDtmAuditTrailEvents), L"{036D1479-387B-11D4-86E1-00E0987270B9}"},
        {CONST_GUID(IID_FrameUserInterfaceService), L"{5959F485-2C51-4A55-80A7-DD3C45D8BAF2}"},
        {CONST_GUID(LIBID_FdtTypeLibrary), L"{036D1471-387B-11D4-86E1-00E0987270B9}"},
        {CONST_GUID(CATID_FdtDtm1), L"{036D1490-387B-11D4-86E1-00E0987270B9}"},
        {CONST_GUID(CATID_FdtDtm2), L"{036D1491-387B-11D4-86E1-00E0987270B9}"},
    };
    // EXPECT and not ASSERT: one wrong id does not hide the rows after it, and the label tells
    // which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(platform::GuidToString(c.id.value), c.expected) << c.id.name;
}

// Two interfaces with one id could not be told apart by QueryInterface, and a copied declaration
// whose id was left unchanged compiles without complaint.
TEST(FdtIds, EveryIdIsDistinct)
{
    // The list is kept by hand. A newly declared interface takes part in the comparison only after
    // it has been added here.
    const NamedGuid ids[] = {
        ITF(IDtm), ITF(IDtmActiveXInformation), ITF(IDtmInformation), ITF(IDtmParameter), ITF(IFdtEvents),
        ITF(IDtmChannel), ITF(IFdtChannel), ITF(IFdtCommunication), ITF(IFdtCommunicationEvents),
        ITF(IFdtCommunicationEvents2), ITF(IFdtChannelSubTopology), ITF(IFdtChannelSubTopology2),
        ITF(IFdtFunctionBlockData), ITF(IFdtChannelScan), ITF(IDtmActiveXControl), ITF(IFdtContainer),
        ITF(IFdtActiveX), ITF(IFdtDialog), ITF(IFdtTopology), ITF(IDtmEvents), ITF(IDtmEvents2),
        ITF(IDtmAuditTrailEvents), ITF(IFrameScanEvents), ITF(IExplorerFrame), ITF(IDTMBaseServices),
        ITF(IUpdateUI), ITF(IChannelConfiguration), ITF(ILinkedDTMList), ITF(IChannelCollection),
        ITF(IChannelDictionaryAdmin), CONST_GUID(IID_FrameUserInterfaceService), CONST_GUID(LIBID_FdtTypeLibrary),
        CONST_GUID(CATID_FdtDtm1), CONST_GUID(CATID_FdtDtm2), CONST_GUID(LIBID_VANTRELSATELLITE_01Lib),
        CONST_GUID(CLSID_ChannelDictionary),
        // The object model's own ids must not be taken either.
        ITF(IUnknown), ITF(IDispatch),
    };
    // Maps each id to the name that took it first. The GUID key needs an ordering, which the
    // platform headers must supply.
    std::map<GUID, const char*> seen;
    for (const auto& id : ids) {
        // The null id needs a check of its own: a single declaration left at GUID_NULL would still
        // be unique in the map and pass the test below.
        EXPECT_NE(id.value, GUID_NULL) << id.name;
        // emplace leaves an existing entry alone and returns an iterator to it, so the message can
        // name both sides. If IDtmEvents2 carried the id of IDtmEvents, it would read "IDtmEvents2
        // has the id of IDtmEvents".
        auto [at, added] = seen.emplace(id.value, id.name);
        EXPECT_TRUE(added) << id.name << " has the id of " << at->second;
    }
}

// Keeps the table rows short. Each row yields a Slot with the method's name, its measured position
// and the position expected.
#define AT(method, slot) ZEL_SLOT_AT(method, slot)

// Slots 0 to 6 are IUnknown and IDispatch; a position counted from the
// first method after them is slot 6 + position.
TEST(FdtSlots, MethodsSitWhereCallersReachThem)
{
    using QueryInterfaceOf = HRESULT (IUnknown::*)(REFIID, void**);
    // IUnknown fills slots 0 to 2 and IDispatch 3 to 6, so Invoke sits at 6 and an interface's
    // first own method at 7. InvokeFunctionRequest is the eleventh method of IDtm: 6 + 11 = 17.
    // Slots follow the order of declaration, so a method inserted, removed or moved shifts those
    // behind it. ExplorerView3 at 9 also proves that exactly one slot lies between it and
    // ExplorerView1 at 7. QueryInterface is written without AT because the cast has to select the
    // signature with two arguments.
    const Slot slots[] = {
        Slot{"IUnknown::QueryInterface", VtableSlot(static_cast<QueryInterfaceOf>(&IUnknown::QueryInterface)), 0},
        AT(IDispatch::Invoke, 6),

        AT(IDtm::Environment, 7),
        AT(IDtm::InitNew, 8),
        AT(IDtm::Config, 9),
        AT(IDtm::SetCommunication, 10),
        AT(IDtm::PrepareToRelease, 11),
        AT(IDtm::PrepareToReleaseCommunication, 12),
        AT(IDtm::ReleaseCommunication, 13),
        AT(IDtm::PrepareToDelete, 14),
        AT(IDtm::SetLanguage, 15),
        AT(IDtm::GetFunctions, 16),
        AT(IDtm::InvokeFunctionRequest, 17),
        AT(IDtm::PrivateDialogEnabled, 18),
        AT(IDtmActiveXInformation::GetActiveXGuid, 7),
        AT(IDtmActiveXInformation::GetActiveXProgId, 8),
        AT(IDtmInformation::GetInformation, 7),
        AT(IDtmParameter::GetParameters, 7),
        AT(IDtmParameter::SetParameters, 8),
        AT(IFdtEvents::OnChildParameterChanged, 7),
        AT(IFdtEvents::OnParameterChanged, 8),
        AT(IFdtEvents::OnLockDataSet, 9),
        AT(IFdtEvents::OnUnlockDataSet, 10),

        AT(IFdtChannel::GetChannelPath, 7),
        AT(IFdtChannel::GetChannelParameters, 8),
        AT(IFdtChannel::SetChannelParameters, 9),
        AT(IFdtCommunication::Abort, 7),
        AT(IFdtCommunication::ConnectRequest, 8),
        AT(IFdtCommunication::DisconnectRequest, 9),
        AT(IFdtCommunication::TransactionRequest, 10),
        AT(IFdtCommunication::GetSupportedProtocols, 11),
        AT(IFdtCommunication::SequenceBegin, 12),
        AT(IFdtCommunication::SequenceStart, 13),
        AT(IFdtCommunication::SequenceEnd, 14),
        AT(IFdtChannelSubTopology::ScanRequest, 7),
        AT(IFdtChannelSubTopology::ValidateAddChild, 8),
        AT(IFdtChannelSubTopology::ValidateRemoveChild, 9),
        AT(IFdtChannelSubTopology::OnAddChild, 10),
        AT(IFdtChannelSubTopology::OnRemoveChild, 11),
        AT(IFdtChannelSubTopology2::SetChildrenAddresses, 7),
        AT(IFdtChannelScan::ScanRequest, 7),
        AT(IFdtChannelScan::CancelAction, 8),
        AT(IFdtFunctionBlockData::SetFunctionBlockData, 7),
        AT(IFdtFunctionBlockData::GetFailSafeData, 8),

        AT(IFdtTopology::GetParentNodes, 7),
        AT(IDtmEvents2::OnStateChanged, 7),
        AT(IDtmAuditTrailEvents::OnStartTransaction, 7),
        AT(IDtmAuditTrailEvents::OnAuditTrailEvent, 8),
        AT(IDtmAuditTrailEvents::OnEndTransaction, 9),
        AT(IFrameScanEvents::OnScanResponse, 7),
        AT(IExplorerFrame::ExplorerView1, 7),
        AT(IExplorerFrame::ExplorerView3, 9),
        AT(IExplorerFrame::ExplorerView4, 10),

        AT(IDTMBaseServices::CloseRequest, 7),
        AT(IDTMBaseServices::TranslateText, 8),
        AT(IDTMBaseServices::LockDataSet, 9),
        AT(IDTMBaseServices::UnlockDataSet, 10),
        AT(IDTMBaseServices::GetVersionInfo, 11),
        AT(IDTMBaseServices::GetDTMInfo, 12),
        AT(IDTMBaseServices::GetItem, 13),
        AT(IDTMBaseServices::SetItem, 14),
        AT(IDTMBaseServices::RegisterActiveXControl, 15),
        AT(IDTMBaseServices::UnregisterActiveXControl, 16),
        AT(IChannelConfiguration::SetParameterXML, 7),
        AT(IChannelConfiguration::GetParameterXML, 8),
        AT(IChannelConfiguration::IsChannelProtected, 9),
        AT(IChannelConfiguration::GetChannelMode, 10),
        AT(IChannelConfiguration::GetChannelId, 11),
        AT(IChannelConfiguration::SetChannelId, 12),
        AT(IChannelConfiguration::GetChannelTag, 13),
        AT(IChannelConfiguration::SetChannelTag, 14),
        AT(IChannelConfiguration::GetSupportedProtocolsXML, 15),
        AT(IChannelConfiguration::AddSupportedProtocol, 16),
        AT(IChannelConfiguration::Reserved1, 17),
        AT(IChannelConfiguration::Reserved2, 18),
        AT(ILinkedDTMList::Refresh, 7),
        AT(ILinkedDTMList::Clear, 8),
        AT(ILinkedDTMList::GetTag, 9),
        AT(ILinkedDTMList::GetName, 10),
        AT(ILinkedDTMList::GetBusInformation, 11),
        AT(ILinkedDTMList::SetBusInformation, 12),
        AT(ILinkedDTMList::GetCount, 13),
        AT(IUpdateUI::Update, 7),
        AT(IChannelDictionaryAdmin::Add, 7),
        AT(IChannelDictionaryAdmin::RemoveAll, 8),
    };
    // Every row is checked even after a failure. A run of rows that are all off by one points to a
    // single method added or lost before the first of them.
    for (const auto& s : slots)
        EXPECT_EQ(s.actual, s.expected) << s.method;
}

} // namespace
