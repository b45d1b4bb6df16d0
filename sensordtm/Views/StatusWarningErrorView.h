// The current warnings and errors page (view 3010): one line per warning
// and error the sensor reports now, with the sensor's warning and error
// state lines; a section without any shows its none line. Nothing is
// editable and an apply writes nothing. The set of lines follows the
// sensor, so a read that finds other bits (words or state bits) asks for
// the layout again.
//
// Threads: every operation on the command worker (the page has no edits).
#pragma once

#include "AbstractView.h"
#include "ModbusHandler.h"
#include "StatusLines.h"
#include "StatusWarningErrorRecord.h"

class FileHandler;

class StatusWarningErrorView : public AbstractView {
public:
    static constexpr LONG kViewId = 3010;

    explicit StatusWarningErrorView(ViewManager& viewManager);
    ~StatusWarningErrorView() override;

    bool UpdateViewData() override;
    // The page has no edits: throws std::logic_error.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // The page's lines of the report: "Status: " label, a tab, the text.
    void ExportDocumentation(FileHandler& report);

private:
    // The lines of the warnings section, the errors section or both.
    std::vector<StatusLines::Line> Lines(bool warnings, bool errors) const;

    TextList<32> m_sensorTexts;
    StatusWarningErrorRecord m_current;
    StatusWarningErrorRecord m_previous;
    ModbusHandler m_modbus;
};
