// Page 100: the serial link. Which COM port the DTM uses, its line settings
// and time-outs; lists the ports present, picks one by itself while none is
// chosen, recognises the converter behind the chosen port for the
// identification picture, and switches a wireless adapter into the mode the
// DTM needs.
#pragma once

#include "AbstractView.h"
#include "ComSettingsRecord.h"

#include <list>
#include <mutex>
#include <vector>

class ComSettingsView : public AbstractView {
public:
    explicit ComSettingsView(ViewManager& views);
    ~ComSettingsView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

    // Wireless types: puts the adapter behind the port into the DTM's mode
    // (nothing before a port is chosen).
    void CheckAdapterMode();
    // The USB serial converters as "<description> (COMn)".
    static void CollectFtdiPortNames(std::list<std::wstring>& names);

    // Whether a port-list entry names exactly that port: "(COM1)" is found in
    // "Cable (COM1)" but not in "Cable (COM12)".
    static bool EntryNamesPort(const std::wstring& entry, const std::wstring& port);

    // For tests: the port list of the last read and the edited record.
    std::vector<std::wstring> PortList();
    ComSettingsRecord EditedRecord();

private:
    // The edited record with the defaults of the connection type (port and
    // port description kept); any other type changes nothing.
    void ApplyDefaults(ComSettingsRecord& record) const;
    // The line settings are the wireless adapter's (connection types 20
    // and 30), not the page's.
    bool LineSetByAdapter() const;
    // With m_lock held: whether a field of the edited record differs from
    // the core's, and whether the field of the tag takes a value now (what
    // the view data shows enabled).
    bool Modified() const;
    bool Editable(const std::wstring& tag) const;

    ComSettingsRecord& m_coreRecord;
    std::mutex m_lock; // the records and lists below
    ComSettingsRecord m_edited;
    std::vector<std::wstring> m_portList;
    std::vector<std::wstring> m_previousPortList;
    const LONG m_connectionType;
    std::wstring m_savedReset;
    std::wstring m_reset;
};
