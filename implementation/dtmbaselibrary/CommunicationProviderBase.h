// The device DTM's client of its parent channel's FDT communication, as the
// device core and the register access use it.
#pragma once

#include "RequestItem.h"
#include "SchemaVersion.h"

#include "platform/com/bstr.h"

class CResponseBuffer;
class IDTMStatus;
class IFdtInterfaceAccess;

class CCommunicationProviderBase {
public:
    virtual ~CCommunicationProviderBase() = default;

    // access may be null: the status object then gives it.
    virtual void Initialize(IDTMStatus* status, IFdtInterfaceAccess* access) = 0;
    virtual void Release() = 0;
    virtual CResponseBuffer& GetResponseBuffer() = 0;
    virtual void Abort(const _bstr_t& abortRequest) = 0;
    virtual void ConnectRequest(const _bstr_t& invokeId, const _bstr_t& protocolId, const _bstr_t& request) = 0;
    virtual void DisconnectRequest(const _bstr_t& invokeId, const _bstr_t& request) = 0;
    virtual void TransactionRequest(const _bstr_t& invokeId, const _bstr_t& request, bool keep) = 0;
    virtual _bstr_t GetSupportedProtocols() = 0;
    virtual void SequenceBegin(const _bstr_t& sequence) = 0;
    virtual void SequenceEnd(const _bstr_t& sequence) = 0;
    virtual void SequenceStart(const _bstr_t& sequence) = 0;
    virtual void AbortPendingRequests() = 0;
    virtual bool IsOnline() = 0;
    virtual _bstr_t GetCommunicationReference() = 0;
    // Results: 0 time-out, 1 aborted or disabled, 2 another wait in
    // progress, 3 the answer (or the abort) of this request is in the item.
    virtual LONG ExecuteRequest(const _bstr_t& invokeId, RequestItem& item, DWORD milliseconds) = 0;
    virtual SchemaVersion GetSchemaVersion() = 0;
    virtual LONG GetConnectionState() = 0;
    virtual bool Lock(DWORD milliseconds) = 0;
    virtual void Unlock() = 0;
};
