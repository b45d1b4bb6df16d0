// The numbers of the DTM base: DTM states, incoming conditions (calls of the
// frame into a DTM), outgoing conditions (calls of a DTM into the frame),
// data-set states, FDT versions and communication activities. The numbers
// are the values stored and passed everywhere; names and tables live with
// the state machine and the version extenders.
#pragma once

#include "platform/base/wintypes.h"

// The values are row and column indexes of the state machine's tables, so they must run from 0
// without gaps. A new state needs a name, a row and column among the transitions, and a column
// among the allowed conditions. A variable of this type can hold other numbers, which is why
// SetState checks the range.
enum EDTMState : LONG {
    // Starting state. It accepts just the two calls IPersistXXX::InitNew and Load, and leads to
    // NewCreated or ExistingCreated.
    DTM_STATE_UP = 0,
    DTM_STATE_NEW_CREATED = 1,
    // A new DTM passes through this state, where IDtm::InitNew is legal; an existing one goes from
    // ExistingCreated straight to Running.
    DTM_STATE_NEW_ENABLED = 2,
    DTM_STATE_EXISTING_CREATED = 3,
    DTM_STATE_RUNNING = 4,
    // The one state that accepts SetCommunication, PreparedToDelete and IDtmImportExport.
    DTM_STATE_CONFIGURED = 5,
    DTM_STATE_GOING_OFFLINE = 6,
    DTM_STATE_ONLINE = 7,
    DTM_STATE_GOING_ONLINE = 8,
    // Accepts nothing but PrepareToRelease and leads, unless forced, to Zombie.
    DTM_STATE_DESTROYED = 9,
    // ReleaseCommunication is legal here alone, so an online DTM has to come back to this state
    // first.
    DTM_STATE_COMMUNICATION_SET = 10,
    // Has the same legal calls and successors as Up, so a DTM can be loaded again from here.
    DTM_STATE_ZOMBIE = 11,
};
// Last state plus one; it is both the row width of the tables and the upper bound of the index
// checks.
inline constexpr LONG kDTMStateCount = 12;

// Each incoming call of the frame is checked against one of these before it
// does anything.
enum EIncomingCondition : LONG {
    // The number is the row in the table of allowed calls and the index of the condition's name.
    IN_IPersistXXX_InitNew = 0,
    IN_IPersistXXX_Load = 1,
    IN_IPersistXXX_Save = 2,
    IN_IDtm_Environment = 3,
    IN_IDtm_InitNew = 4,
    IN_IDtm_Config = 5,
    IN_IDtm_SetCommunication = 6,
    IN_IDtm_ReleaseCommunication = 7,
    IN_IDtm_PreparedToDelete = 8,
    IN_IDtm_PrepareToRelease = 9,
    IN_IDtm_SetLanguage = 10,
    IN_IDtm_InvokeFunctionRequest = 11,
    IN_IDtm_PrepareToReleaseCommunication = 12,
    IN_IDtm_PrivateDialogEnabled = 13,
    IN_IDtm_GetFunctions = 14,
    IN_IDtmActiveXInformation = 15,
    IN_IDtmApplication = 16,
    IN_IDtmChannel = 17,
    IN_IDtmDocumentation = 18,
    IN_IDtmDiagnosis = 19,
    IN_IDtmInformation = 20,
    IN_IDtmImportExport = 21,
    IN_IDtmOnlineDiagnosis = 22,
    IN_IDtmOnlineParameter = 23,
    IN_IDtmParameter = 24,
    IN_IFdtCommunicationEvents = 25,
    IN_IFdtEvents = 26,
    IN_IFdtChannel = 27,
    IN_IFdtChannelActiveXInformation = 28,
    IN_IFdtChannelSubTopology_OnAddChild = 29,
    IN_IFdtChannelSubTopology_OnRemoveChild = 30,
    IN_IFdtChannelSubTopology_ScanRequest = 31,
    IN_IFdtChannelSubTopology_ValidateAddChild = 32,
    IN_IFdtChannelSubTopology_ValidateRemoveChild = 33,
    IN_IFdtCommunication_Abort = 34,
    IN_IFdtCommunication_ConnectRequest = 35,
    IN_IFdtCommunication_DisconnectRequest = 36,
    IN_IFdtCommunication_TransactionRequest = 37,
    IN_IFdtCommunication_GetSupportedProtocols = 38,
    IN_IFdtCommunication_SequenceBegin = 39,
    IN_IFdtCommunication_SequenceStart = 40,
    IN_IFdtCommunication_SequenceEnd = 41,
    IN_IFdtFunctionBlockData = 42,
    // Legal in the same states as IDtm::Environment: NewCreated and ExistingCreated.
    IN_IDtm2_Environment2 = 43,
    IN_IDtm2_SetSystemGuiLabel = 44,
    IN_IDtmInformation2 = 45,
    IN_IDtmHardwareIdentification = 46,
    IN_IFdtCommunicationEvents2 = 47,
    IN_IFdtChannelSubTopology2_SetChildrenAddresses = 48,
    IN_IFdtChannelScan_ScanRequest = 49,
    IN_IFdtChannelScan_CancelAction = 50,
    IN_IDtmSingleInstanceDataAccess_GetItemList = 51,
    IN_IDtmSingleInstanceDataAccess_Read = 52,
    IN_IDtmSingleInstanceDataAccess_Write = 53,
    IN_IDtmSingleDeviceDataAccess_CancelRequest = 54,
    // Already legal in Configured, whereas the read and write requests below need Online,
    // GoingOnline or CommunicationSet.
    IN_IDtmSingleDeviceDataAccess_ItemListRequest = 55,
    IN_IDtmSingleDeviceDataAccess_ReadRequest = 56,
    IN_IDtmSingleDeviceDataAccess_WriteRequest = 57,
};
// Last condition plus one; it sizes the name and permission tables, so it must grow with the enum.
inline constexpr LONG kIncomingConditionCount = 58;

// Each call of a DTM into its frame names one of these.
enum EOutgoingCondition : LONG {
    OUT_IFdtContainer_GetXMLSchemaPath = 0,
    OUT_IFdtContainer_LockDataSet = 1,
    OUT_IFdtContainer_SaveRequest = 2,
    OUT_IFdtContainer_UnlockDataSet = 3,
    OUT_IDtmEvents_OnApplicationClosed = 4,
    OUT_IDtmEvents_OnDownloadFinished = 5,
    OUT_IDtmEvents_OnErrorMessage = 6,
    OUT_IDtmEvents_OnFunctionChanged = 7,
    OUT_IDtmEvents_OnChannelFunctionChanged = 8,
    OUT_IDtmEvents_OnInvokedFunctionFinished = 9,
    OUT_IDtmEvents_OnNavigation = 10,
    OUT_IDtmEvents_OnOnlineStateChanged = 11,
    OUT_IDtmEvents_OnParameterChanged = 12,
    OUT_IDtmEvents_OnPreparedToRelease = 13,
    OUT_IDtmEvents_OnPreparedToReleaseCommunication = 14,
    OUT_IDtmEvents_OnPrint = 15,
    OUT_IDtmEvents_OnProgress = 16,
    OUT_IDtmEvents_OnScanResponse = 17,
    OUT_IDtmEvents_OnUploadFinished = 18,
    OUT_IDtmAuditTrailEvents = 19,
    OUT_IFdtActiveX = 20,
    OUT_IFdtActiveX2 = 21,
    OUT_IFdtBulkData = 22,
    OUT_IFdtDialog = 23,
    OUT_IFdtTopology = 24,
    OUT_IDtmSingleDeviceDataAccessEvents_OnItemListResponse = 25,
    OUT_IDtmSingleDeviceDataAccessEvents_OnDeviceItemListChanged = 26,
    OUT_IDtmSingleDeviceDataAccessEvents_OnReadResponse = 27,
    OUT_IDtmSingleDeviceDataAccessEvents_OnWriteResponse = 28,
    OUT_IDtmSingleInstanceDataAccessEvents = 29,
};
inline constexpr LONG kOutgoingConditionCount = 30;

enum EDataSetState : LONG {
    DATASET_STATE_DEFAULT = 0,
    DATASET_STATE_VALID_MODIFIED = 1,
    DATASET_STATE_INVALID_MODIFIED = 2,
    DATASET_STATE_ALL_DATA_LOADED = 3,
};

// The order matters: CDeviceType tests for a version greater than 0 before it writes an attribute
// that version 1.2 does not get.
enum EFdtVersion : LONG {
    FDT_VERSION_1_2 = 0,
    FDT_VERSION_1_2_1 = 1,
};

// What IDTMStatus::SetIsCommunicating hears from the communication layer.
enum ECommunicationActivity : LONG {
    // Counting starts at 1, so a zero value names no activity.
    COMMUNICATION_STOPPED = 1,
    COMMUNICATION_STARTED = 2,
    COMMUNICATION_ACTIVITY = 3,
};
