// The operator password page (view 6200): changes the password that the
// sensor expects for one level. The user picks the level ("A", "S", and
// "D" when logged in at "H"), types the new password twice, and the page
// writes the level's access mask and the new password to the password
// register. The sensor decides whether the login in force allows it; a
// refusal arrives as a failed write.
//
// Neither password field is ever sent back in view data; both are
// registered with the logger as values to mask when they arrive. Empty or
// mismatched fields write nothing and say so.
//
// Threads: as the login page.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "ModbusHandler.h"
#include "SystemPasswordRecord.h"

#include <vector>

class SystemPasswordView : public AbstractView {
public:
    static constexpr LONG kViewId = 6200;

    explicit SystemPasswordView(ViewManager& viewManager);
    ~SystemPasswordView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // Proposes "D" at level "H", else "S" (once per page object, and after
    // each successful change the level just written); empties both fields.
    bool ReadRecord() override;
    // True only when the sensor took the new password.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

    // The levels offered at the login level.
    static std::vector<_bstr_t> OfferedLevels(const _bstr_t& loginLevel);

private:
    _bstr_t m_proposed;
    SystemPasswordRecord m_read;
    SystemPasswordRecord m_edit;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_recordLock;
};
