// The dispatch halves of the interfaces the frame serves: the frame-side FDT
// interfaces and, for its control stand-in, the control interfaces. The
// DTMs call them through their virtual tables; a caller that goes through
// IDispatch reaches the same methods by these ids (the frame's own choice,
// numbered in declaration order).
#pragma once

#include "platform/com/dispatch.h"
#include "platform/fdt/fdt.h"

BEGIN_DISPATCH_TABLE(IFdtContainer)
    DISP_METHOD(1, GetXmlSchemaPath)
    DISP_METHOD(2, LockDataSet)
    DISP_METHOD(3, SaveRequest)
    DISP_METHOD(4, UnlockDataSet)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IFdtActiveX)
    DISP_METHOD(1, OpenActiveXControlRequest)
    DISP_METHOD(2, CloseActiveXControlRequest)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IFdtDialog)
    DISP_METHOD(1, UserDialog)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IFdtTopology)
    DISP_METHOD(1, GetParentNodes)
    DISP_METHOD(2, GetDtmForSystemTag)
    DISP_METHOD(3, ReleaseDtmForSystemTag)
    DISP_METHOD(4, GetChildNodes)
    DISP_METHOD(5, CreateChild)
    DISP_METHOD(6, DeleteChild)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IDtmEvents)
    DISP_METHOD(1, OnApplicationClosed)
    DISP_METHOD(2, OnDownloadFinished)
    DISP_METHOD(3, OnErrorMessage)
    DISP_METHOD(4, OnFunctionChanged)
    DISP_METHOD(5, OnInvokedFunctionFinished)
    DISP_METHOD(6, OnOnlineStateChanged)
    DISP_METHOD(7, OnParameterChanged)
    DISP_METHOD(8, OnPreparedToRelease)
    DISP_METHOD(9, OnPreparedToReleaseCommunication)
    DISP_METHOD(10, OnPrint)
    DISP_METHOD(11, OnProgress)
    DISP_METHOD(12, OnScanResponse)
    DISP_METHOD(13, OnUploadFinished)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IDtmEvents2)
    DISP_METHOD(1, OnStateChanged)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IDtmAuditTrailEvents)
    DISP_METHOD(1, OnStartTransaction)
    DISP_METHOD(2, OnAuditTrailEvent)
    DISP_METHOD(3, OnEndTransaction)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IFrameScanEvents)
    DISP_METHOD(1, OnScanResponse)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IExplorerFrame)
    DISP_METHOD(1, ExplorerView1)
    DISP_METHOD(2, ExplorerView2)
    DISP_METHOD(3, ExplorerView3)
    DISP_METHOD(4, ExplorerView4)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IDtmActiveXControl)
    DISP_METHOD(1, Init)
    DISP_METHOD(2, PrepareToRelease)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IUpdateUI)
    DISP_METHOD(1, Update)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IFdtCommunicationEvents)
    DISP_METHOD(1, OnAbort)
    DISP_METHOD(2, OnConnectResponse)
    DISP_METHOD(3, OnDisconnectResponse)
    DISP_METHOD(4, OnTransactionResponse)
END_DISPATCH_TABLE()
