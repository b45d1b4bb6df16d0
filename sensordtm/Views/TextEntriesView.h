// Base of the pages that show a row of sensor texts, each text in its own
// block of eight registers (sixteen characters): the firmware and sensor
// information pages and the user-space page. It keeps the two records
// (texts as read, texts as edited), reads and writes the blocks, sends the
// view data and takes edits by the page's edit rule; the pages add their
// layout, labels, access table and report section.
//
// Threads: OnValueChange (and its UpdateViewData) comes on the frame's
// thread while the worker may read or write the page; the records are
// copied under the page's lock and never used under it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"

#include <vector>

class FileHandler;

class TextEntriesView : public AbstractView {
public:
    bool UpdateViewData() override;
    // Takes the value of an enabled entry; a disabled entry is refused
    // with a status text (60) naming the field and the value. False, with
    // nothing sent, for a tag the page does not have.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Writes the modified entries, after checking every one against the
    // edit rule of the operator level now: one refused edit writes nothing
    // and leaves its status text.
    bool WriteRecord() override;

    // The page's section of the documentation report: the page is read,
    // then one line per entry in `order`, then an empty line.
    void ExportEntries(FileHandler& report, const std::vector<int>& order);

    // The tag of entry i.
    _bstr_t Tag(int entry) const;

protected:
    struct Constants {
        int entries;
        int firstRegister;
        const wchar_t* tagPrefix;
        bool sensorTexts;         // shown through the sensor-text translation
    };
    TextEntriesView(ViewManager& viewManager, const Constants& constants);
    ~TextEntriesView() override;

    virtual bool IsEditable(int entry, const _bstr_t& level) const = 0;
    virtual _bstr_t TooltipKey(int entry) const = 0;
    // The entry's label (translated).
    virtual _bstr_t Label(int entry) const = 0;
    // How many entries (from entry 0) a read fetches at the level.
    virtual int ReadCount(const _bstr_t& level) const;
    // The progress position after entry i of count.
    virtual int ProgressAt(int entry, int count) const;
    // Runs after the write loop, whatever it did; a failure it raises is
    // the write's failure when there was none.
    virtual void AfterWrite() {}

    _bstr_t OperatorLevel() const;
    EditRule Rule(const _bstr_t& level) const;
    // The texts as last read.
    std::vector<_bstr_t> ReadTexts();

    ModbusHandler m_modbus;

private:
    void Progress(const std::wstring& text);
    void Snapshot(std::vector<_bstr_t>& read, std::vector<_bstr_t>& edit);
    // Each text in its block: sixteen characters, two a register.
    static constexpr int kRegisters = 8;
    static constexpr int kCharacters = 2 * kRegisters;
    int Register(int entry) const { return m_constants.firstRegister + kRegisters * entry; }

    const Constants m_constants;
    std::vector<_bstr_t> m_read;
    std::vector<_bstr_t> m_edit;
    Threading::CCriticalSection m_lock;
};
