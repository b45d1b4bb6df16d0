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
    // The device behind a device byte as a page found it now: the one entry
    // of that byte takes its Modbus address (keeping the scan's system tag
    // and radio address), or the entry is appended. The map never holds two
    // entries for one byte, so no older entry routes a request. Without
    // `modbusKnown` an entry already there keeps its Modbus address.
    virtual void PutDeviceTableEntry(const DeviceTableEntry& entry, bool modbusKnown) = 0;

    // --- what the device table page needs
    // A child's bus address (0 when it cannot be read) and caption (empty
    // then).
    virtual BYTE GetDeviceAddressForSysTag(const _bstr_t& systemTag) = 0;
    virtual _bstr_t GetDeviceCaptionForSysTag(const _bstr_t& systemTag) = 0;
    // Writes the child's bus address and reads it back; false when the
    // child does not hold that address afterwards.
    virtual bool ChangeDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) = 0;

    // --- the DTM's own operator level (never stored; "U" in a new core)
    virtual void SetOperatorLevel(const _bstr_t& level) = 0;
    // Whether the password is that of the level: "S" against the settings
    // document, "H" against the shipped value. Any other level and a
    // missing or empty stored password refuse; a settings document that
    // cannot be read raises a CBaseException that names it and says why.
    virtual bool CheckOperatorPassword(const _bstr_t& level, const _bstr_t& password) = 0;
    // Stores a new hash of the password for the level in the settings
    // document. False when the document has no entry for the level; a
    // CBaseException naming the file and why when it cannot be read or
    // written; std::runtime_error "Input format is not valid" (nothing
    // stored) for a password that is not decimal digits.
    virtual bool SetOperatorPassword(const _bstr_t& level, const _bstr_t& password) = 0;
};
