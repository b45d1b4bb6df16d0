// The operator login page (view 6100): logs the user in at the sensor. The
// page writes the access mask of the chosen level and a numeric password to
// the login register; the sensor decides which level it grants, and the
// DTM's level is the one read back from the sensor, never the one chosen.
// The optional operator-level file offers the level "H" and fills in the
// password of a chosen level.
//
// A password stays on the page's side: the view data always carries the
// field empty, and every password the page receives or reads from the
// operator-level file is registered with the logger as a value to mask.
//
// Threads: OnValueChange (with its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are touched only
// under the page's record lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "ModbusHandler.h"
#include "OperatorLevelFile.h"
#include "SystemOperatorRecord.h"

#include <vector>

class FileHandler;

class SystemOperatorView : public AbstractView {
public:
    static constexpr LONG kViewId = 6100;

    explicit SystemOperatorView(ViewManager& viewManager);
    ~SystemOperatorView() override;

    bool UpdateViewData() override;
    // "syOpLev" takes only a level the list offers; "syOpPas" any text.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // The level the sensor granted (as the verification read it) and an
    // empty password.
    bool ReadRecord() override;
    // The login; true when the sensor granted the level chosen.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    // The page's line of the sensor documentation report.
    void ExportDocumentation(FileHandler& report);

    // The levels the list offers: "U", "A", "S", "D", and "H" while the
    // operator-level file exists.
    static std::vector<_bstr_t> OfferedLevels();

private:
    SystemOperatorRecord m_read;
    SystemOperatorRecord m_edit;
    ModbusHandler m_modbus;
    COperatorLevelFile m_levels;
    Threading::CCriticalSection m_recordLock;
};
