// What a DTM asks of its frame: user interfaces, the data-set lock, other
// DTMs by system tag, child DTMs below its channels and user dialogs. Each
// call fetches the frame's interfaces afresh from the global interface
// table, so any thread of the DTM may make it.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/comptr.h"

#include <list>

struct IFdtContainer;

class IContainerServices {
public:
    virtual ~IContainerServices() = default;

    // functionCall: an FDT function call document. False when the frame
    // refused or failed; failures are logged.
    virtual bool OpenActiveXRequest(const _bstr_t& functionCall) = 0;
    // decoupled: ask from the thread of the DTM's message window.
    virtual bool CloseActiveXRequest(const _bstr_t& invokeId, bool decoupled) = 0;
    virtual bool LockDataSet() = 0;
    virtual bool UnlockDataSet() = 0;
    // The DTM object of that system tag, or null; each one obtained is given
    // back with ReleaseDTMForSystemTag.
    virtual CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t& systemTag) = 0;
    virtual bool ReleaseDTMForSystemTag(const _bstr_t& systemTag) = 0;
    virtual bool IsProtocolRequired(const _bstr_t& systemTag, const _bstr_t& protocolId) = 0;
    // Appends the system tags of the linked DTMs to tags.
    virtual void GetLinkedDTMs(const _bstr_t& systemTag, const _bstr_t& selection, std::list<_bstr_t>& tags) = 0;
    // document: an FDT user message; the frame's answer, empty on failure.
    virtual _bstr_t UserDialog(const _bstr_t& document) = 0;
    // The frame's container for the calling thread, or null.
    virtual CComPtr<IFdtContainer> GetFdtContainer() = 0;
    // Appends the system tags of the children below the named channel;
    // failures are thrown.
    virtual void GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) = 0;
    virtual void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) = 0;
    // The new child's system tag.
    virtual _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) = 0;
};
