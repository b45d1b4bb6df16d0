// The warning and error history page (view 3020): one entry of the
// sensor's warning history and one of its error history, each chosen by its
// number (0 to 12). Applying writes a changed number to the first two
// registers of the history's block, and the sensor then shows that entry:
// its hours and its four category words, one line per set bit.
//
// Threads: OnValueChange (with its UpdateViewData) on the frame's thread,
// everything else on the command worker; the entry numbers are touched
// under the page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "StatusLines.h"
#include "StatusWarningErrorRecord.h"

class StatusWarningErrorHistoryView : public AbstractView {
public:
    static constexpr LONG kViewId = 3020;
    // Entry numbers the sensor keeps.
    static constexpr ULONG kLastEntry = 12;

    explicit StatusWarningErrorHistoryView(ViewManager& viewManager);
    ~StatusWarningErrorHistoryView() override;

    bool UpdateViewData() override;
    // "warnHistNb" and "errHistNb" take an entry number of 0 to 12.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    // Writes a changed entry number (checked again) to its history.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

private:
    struct History {
        ULONG chosen = 0;
        ULONG read = 0;
        float hours = 0.0f;
        bool given = false; // the sensor gave the entry
    };
    static EditRule Rule();

    History m_warning;
    History m_error;
    TextList<32> m_sensorTexts;
    StatusWarningErrorRecord m_current;
    StatusWarningErrorRecord m_previous;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_lock;
};
