// What the communication DTM's pages and commands use of its core, beyond
// what the link uses: the command worker, publication of the data set, the
// link itself and the frame's child DTMs.
#pragma once

#include "ICommCore.h"

#include <list>

class CommandBase;
class ProtocolFunction;

class ICoreServices : public ICommCore {
public:
    ~ICoreServices() override;

    // Queues a command on the command worker; false (and the command
    // deleted) when the worker does not take it.
    virtual bool PostCommand(CommandBase* command) = 0;
    // The settings record changed: the data set goes to the frame (data-set
    // lock required, no forced publication).
    virtual void PublishSettings() = 0;
    virtual ProtocolFunction& GetLink() = 0;

    // --- what the bus scan needs
    // The DTM's state (5: Configured).
    virtual LONG GetDtmState() = 0;
    // True once the DTM is being torn down: a running scan stops at the
    // next address instead of holding the shutdown up.
    virtual bool Stopping() = 0;
    virtual void SignalProgress(const _bstr_t& title, USHORT percent, bool show) = 0;
    virtual void GetChildren(const _bstr_t& channelName, std::list<_bstr_t>& tags) = 0;
    virtual void DeleteChild(const _bstr_t& channelName, const _bstr_t& childSystemTag) = 0;
    virtual _bstr_t CreateChild(const _bstr_t& channelName, const _bstr_t& childDocument) = 0;
    virtual void SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption) = 0;
    // Replaces the whole bus-address map.
    virtual void SetBusAddressMap(const std::vector<DeviceTableEntry>& entries) = 0;
};
