// The communication core as its pages and the bus scan see it, with a real
// link over the simulator's pty: records notifications, dialogs, progress,
// publications and the frame's child DTMs.
#pragma once

#include "BuiltInSettings.h"
#include "CommandBase.h"
#include "ICoreServices.h"
#include "ProtocolFunction.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Keeps the core's state in public members, which a test sets up beforehand and reads afterwards.
// The overrides either answer from those members or append what they were given to a list, and
// flags such as failChildren and failPublish turn a call into a failure. One mutex, lock, guards
// the recorded lists and the address, caption and bus maps. It is not recursive, so a method that
// calls Record does so before taking its own guard. Posted commands are held and not run, and they
// belong to this object until its destructor deletes them.
class FakeServices : public ICoreServices {
public:
    // Members are built in declaration order, so link receives *this before lock and the lists
    // below it exist. Its constructor must therefore not call back into this object.
    explicit FakeServices(LONG connectionType = 10) : settings(connectionType), connectionType(connectionType), link(*this) {}

    // A port with short time-outs, so silent addresses stay short.
    void UsePort(unsigned comPort, const wchar_t* timeout = L"60")
    {
        // UsePort(7) gives "COM7". The temporary string lives to the end of the statement, so its
        // pointer is valid during the assignment.
        settings.Port = (L"COM" + std::to_wstring(comPort)).c_str();
        settings.ReadTimeout = timeout;
        settings.WriteTimeout = timeout;
    }

    // --- ICommCore
    ComSettingsRecord& GetComSettings() override { return settings; }
    LONG GetConnectionType() override { return connectionType; }
    // Returns a copy made under the lock, so a caller can walk it while SetBusAddressMap or
    // PutDeviceTableEntry changes the original.
    std::vector<DeviceTableEntry> GetBusAddressMap() override
    {
        std::lock_guard<std::mutex> guard(lock);
        return busMap;
    }
    _bstr_t GetOperatorLevel() override { return operatorLevel; }
    void SignalError(const _bstr_t& text) override { Record(signalled, text.str()); }
    void NotifyAll(LONG kind, const _bstr_t& text) override
    {
        std::lock_guard<std::mutex> guard(lock);
        notifications.push_back({kind, text.str()});
    }
    // Does not block: the text is recorded and the preset answer comes back at once.
    LONG ShowDialog(LONG, const _bstr_t&, const _bstr_t& text, LONG, LONG) override
    {
        Record(dialogs, text.str());
        return answer;
    }
    void UpdateBusAddressEntry(const _bstr_t&, const DeviceTableEntry&) override {}
    void SetDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override
    {
        // Record locks for itself, so it has to finish before the guard below is taken; the other
        // order would lock the same mutex twice. Tag "A" with address 7 is recorded as "A=7".
        Record(childAddresses, systemTag.str() + L"=" + std::to_wstring(address));
        std::lock_guard<std::mutex> guard(lock);
        addresses[systemTag.str()] = address;
    }
    CBinaryData GetDeviceCode(const _bstr_t& name) override { return deviceCodes.GetBytes(name.str()); }
    _bstr_t GetDeviceCodeText(const _bstr_t& name) override { return deviceCodes.Get(name.str()); }

    // --- ICoreServices
    BYTE GetDeviceAddressForSysTag(const _bstr_t& systemTag) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = addresses.find(systemTag.str());
        // An unknown tag yields 0, the same as a stored 0. Using find keeps a lookup from adding
        // an entry.
        return found == addresses.end() ? 0 : found->second;
    }
    _bstr_t GetDeviceCaptionForSysTag(const _bstr_t& systemTag) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = captionOf.find(systemTag.str());
        // Either branch yields a temporary string that lives until the returned _bstr_t has been
        // built from it.
        return (found == captionOf.end() ? L"Sensor " + systemTag.str() : found->second).c_str();
    }
    bool ChangeDeviceAddressForSysTag(const _bstr_t& systemTag, BYTE address) override
    {
        // Recorded before the refusal check, so childAddresses lists the attempts while addresses
        // holds just the accepted values.
        Record(childAddresses, systemTag.str() + L"=" + std::to_wstring(address));
        std::lock_guard<std::mutex> guard(lock);
        if (refusesAddress.count(systemTag.str()))
            return false;
        addresses[systemTag.str()] = address;
        return true;
    }
    void SetOperatorLevel(const _bstr_t& level) override { operatorLevel = level; }
    bool CheckOperatorPassword(const _bstr_t& level, const _bstr_t& password) override
    {
        const auto found = passwords.find(level.str());
        // A level without an entry, or with an empty stored password, matches nothing, not even
        // empty input.
        return found != passwords.end() && !found->second.empty() && found->second == password.str();
    }
    bool SetOperatorPassword(const _bstr_t& level, const _bstr_t& password) override
    {
        // The digits are checked before the level, so a letter throws even for an unknown level.
        // Empty text passes the loop and is stored, after which CheckOperatorPassword refuses that
        // level.
        for (wchar_t c : password.str())
            if (c < L'0' || c > L'9')
                throw std::runtime_error("Input format is not valid");
        const auto found = passwords.find(level.str());
        if (found == passwords.end())
            return false;
        found->second = password.str();
        return true;
    }
    // Takes ownership: the command must come from new and be posted once, because the destructor
    // deletes each entry.
    bool PostCommand(CommandBase* command) override
    {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(command);
        return true;
    }
    void PublishSettings() override
    {
        // Counted before the possible throw, so refused publications are included.
        ++publications;
        if (failPublish)
            throw std::runtime_error("the frame refused the data set");
    }
    ProtocolFunction& GetLink() override { return link; }
    LONG GetDtmState() override { return state; }
    bool Stopping() override { return stopping; }
    void SignalProgress(const _bstr_t& title, USHORT percent, bool) override
    {
        Record(progress, title.str() + L" " + std::to_wstring(percent));
        if (stopWithProgress)
            stopping = true;
    }
    void GetChildren(const _bstr_t&, std::list<_bstr_t>& tags) override
    {
        // Throws before touching tags, so the caller's list stays as it was. On success the
        // children are appended to whatever the list already holds.
        if (failChildren)
            throw std::runtime_error("the frame does not list the children");
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& child : children)
            tags.push_back(child.c_str());
    }
    void DeleteChild(const _bstr_t&, const _bstr_t& tag) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // An unknown tag leaves children unchanged but is still noted in deleted.
        children.erase(std::remove(children.begin(), children.end(), tag.str()), children.end());
        deleted.push_back(tag.str());
    }
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t& document) override
    {
        std::lock_guard<std::mutex> guard(lock);
        // The counter only goes up, so a tag is not reused: with Child1 created and deleted, the
        // next one is Child2.
        const std::wstring tag = L"Child" + std::to_wstring(++created);
        children.push_back(tag);
        childDocuments.push_back(document.str());
        return tag.c_str();
    }
    void SetDeviceCaptionForSysTag(const _bstr_t& systemTag, const _bstr_t& caption) override
    {
        Record(captions, systemTag.str() + L"=" + caption.str());
        std::lock_guard<std::mutex> guard(lock);
        captionOf[systemTag.str()] = caption.str();
    }
    void SetBusAddressMap(const std::vector<DeviceTableEntry>& entries) override
    {
        std::lock_guard<std::mutex> guard(lock);
        busMap = entries;
    }

    void PutDeviceTableEntry(const DeviceTableEntry& entry, bool modbusKnown) override
    {
        std::lock_guard<std::mutex> guard(lock);
        DeviceTableEntry::Put(busMap, entry, modbusKnown);
    }

    // Kinds come in order of arrival, with repeats kept.
    std::vector<LONG> Kinds()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<LONG> kinds;
        for (const auto& n : notifications)
            kinds.push_back(n.kind);
        return kinds;
    }
    // The text of the last notification of a kind.
    std::wstring Last(LONG kind)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto it = notifications.rbegin(); it != notifications.rend(); ++it)
            if (it->kind == kind)
                return it->text;
        return L"<none>";
    }

    // The port is closed in the body because lock and the lists, declared after link, are
    // destroyed before it, and link still refers to this object.
    ~FakeServices() override
    {
        for (CommandBase* command : posted)
            delete command;
        if (link.IsPortOpen())
            link.ClosePort();
    }

    struct Notification {
        LONG kind;
        std::wstring text;
    };
    ComSettingsRecord settings;
    LONG connectionType;
    _bstr_t operatorLevel{L"U"};
    LONG answer = 4; // of every dialog
    std::map<std::wstring, std::wstring> passwords{{L"S", L"58203174"}, {L"H", L"91746035"}};
    std::map<std::wstring, BYTE> addresses;          // by child system tag
    std::map<std::wstring, std::wstring> captionOf; // by child system tag (default "Sensor TAG")
    std::set<std::wstring> refusesAddress;  // children whose address cannot be written
    bool failChildren = false;
    LONG state = 5;
    // Atomic because Stopping reads it without taking the lock.
    std::atomic<bool> stopping{false};
    // The DTM is stopped at the first progress it signals.
    bool stopWithProgress = false;
    bool failPublish = false;
    int publications = 0;
    ProtocolFunction link;

    std::mutex lock;
    std::vector<Notification> notifications;
    std::vector<std::wstring> signalled, dialogs, childAddresses, progress, captions, deleted, childDocuments;
    // The device codes of the shipped settings a test gives (none: empty).
    BuiltInSettings deviceCodes;
    std::vector<std::wstring> children;
    std::vector<DeviceTableEntry> busMap;
    std::vector<CommandBase*> posted;
    int created = 0;

private:
    void Record(std::vector<std::wstring>& list, const std::wstring& entry)
    {
        std::lock_guard<std::mutex> guard(lock);
        list.push_back(entry);
    }
};
