/*
 * Base behaviour shared by the FDT version extenders: it reports FDT 1.2, allows every valid
 * outgoing condition whatever the DTM state, and turns a condition number into a readable name.
 * The range check and the name lookup both rest on kOutgoingConditionCount.
 */
#include "FdtVersionExtenderBase.h"

namespace {

// The position is the condition number, so the order must follow that numbering: entry 0 is
// GetXMLSchemaPath, entry 13 OnPreparedToRelease. A list shorter than the count still compiles and
// leaves null pointers at its end.
const wchar_t* const kOutgoingConditionNames[kOutgoingConditionCount] = {
    L"IFdtContainer::GetXMLSchemaPath",
    L"IFdtContainer::LockDataSet",
    L"IFdtContainer::SaveRequest",
    L"IFdtContainer::UnlockDataSet",
    L"IDtmEvents::OnApplicationClosed",
    L"IDtmEvents::OnDownloadFinished",
    L"IDtmEvents::OnErrorMessage",
    L"IDtmEvents::OnFunctionChanged",
    L"IDtmEvents::OnChannelFunctionChanged",
    L"IDtmEvents::OnInvokedFunctionFinished",
    L"IDtmEvents::OnNavigation",
    L"IDtmEvents::OnOnlineStateChanged",
    L"IDtmEvents::OnParameterChanged",
    L"IDtmEvents::OnPreparedToRelease",
    L"IDtmEvents::OnPreparedToReleaseCommunication",
    L"IDtmEvents::OnPrint",
    L"IDtmEvents::OnProgress",
    L"IDtmEvents::OnScanResponse",
    L"IDtmEvents::OnUploadFinished",
    L"IDtmAuditTrailEvents",
    L"IFdtActiveX",
    L"IFdtActiveX2",
    L"IFdtBulkData",
    L"IFdtDialog",
    L"IFdtTopology",
    L"IDtmSingleDeviceDataAccessEvents::OnItemListResponse",
    L"IDtmSingleDeviceDataAccessEvents::OnDeviceItemListChanged",
    L"IDtmSingleDeviceDataAccessEvents::OnReadResponse",
    L"IDtmSingleDeviceDataAccessEvents::OnWriteResponse",
    L"IDtmSingleInstanceDataAccessEvents",
};

} // namespace

LONG CFdtVersionExtenderBase::GetFdtVersion() { return FDT_VERSION_1_2; }

bool CFdtVersionExtenderBase::IsOutgoingConditionAllowed(LONG condition) { return IsOutgoingCondition(condition); }

// The range check comes before the index, so -1 or kOutgoingConditionCount itself never reaches
// the array.
_bstr_t CFdtVersionExtenderBase::GetOutgoingConditionName(LONG condition)
{
    return IsOutgoingCondition(condition) ? kOutgoingConditionNames[condition] : L"? Unknown Condition ?";
}
