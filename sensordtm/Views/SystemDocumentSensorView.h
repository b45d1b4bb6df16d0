// The sensor documentation page (view 6500): the folder of the
// documentation reports, and the report itself. Applying the mode
// "record" makes the read of the same apply write a report of every content
// page of the sensor into a new file "Doc_<date and time>_<first channel's
// name>_<measuring point>.txt" in that folder; applying a folder stores it
// in the settings document (file type "docuSensor").
//
// Threads: OnValueChange on the frame's thread, everything else on the
// command worker; the four values are guarded by the page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "FileHandler.h"
#include "ModbusHandler.h"

#include "platform/base/sysinfo.h"

class SystemDocumentSensorView : public AbstractView {
public:
    static constexpr LONG kViewId = 6500;
    static const wchar_t* const kSelect; // "select"
    static const wchar_t* const kRecord; // "record"

    explicit SystemDocumentSensorView(ViewManager& viewManager);
    ~SystemDocumentSensorView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // With the stored mode "record": the report, then the mode is "select"
    // again, whatever happened. Then the folder from the settings document.
    bool ReadRecord() override;
    // Checks and stores the folder, then the mode; false for a folder with
    // a character a folder name cannot hold, or a report asked for while a
    // trace is recorded.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

    // The report: names, creates and opens the file and writes its header;
    // false (reported as status text) when the file cannot be opened.
    bool PrepareFile();
    // Every content page writes its section into the open file.
    void ExportAllViews();

    // The report file's name for the time and the two name texts.
    static _bstr_t ReportFileName(const SYSTEMTIME& time, const _bstr_t& first, const _bstr_t& second);

private:
    struct Values {
        _bstr_t modeEdit, modeStored, pathEdit, pathStored;
    };
    Values Snapshot();
    EditRule Rule();
    void Progress(const wchar_t* text) { Notify(50, text); }

    _bstr_t m_modeEdit;
    _bstr_t m_modeStored;
    _bstr_t m_pathEdit;
    _bstr_t m_pathStored;
    ModbusHandler m_modbus;
    FileHandler m_files;
    Threading::CCriticalSection m_lock;
};
