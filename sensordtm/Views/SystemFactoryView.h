// The factory functions page (view 6400): recall or store the factory
// settings, or delete the factory data, the user data or the operating
// hours. A function is one command code written to the sensor's command
// register 8192, and only after the user confirmed it; then the page gives
// the sensor nine seconds, identifies it again, has the navigation fetched
// again (the level may have changed) and shows the measurement group page. Which functions a user may run depends on the operator level
// (and, for the deletions, on the sensor); that is checked again when the
// page is applied. The codes are settings (BuiltInCodes), not code; a
// function without its code is not offered.
//
// Threads: OnValueChange (with its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are touched under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "SystemFactoryRecord.h"

#include <optional>

class SystemFactoryView : public AbstractView {
public:
    static constexpr LONG kViewId = 6400;
    static constexpr int kCommandRegister = 8192;

    explicit SystemFactoryView(ViewManager& viewManager);
    ~SystemFactoryView() override;

    bool UpdateViewData() override;
    // "syFacDef" takes only a function the list offers.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // Back to "select"; reads nothing.
    bool ReadRecord() override;
    // Runs the chosen function after its confirmation.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

private:
    struct Function {
        const wchar_t* tag;
        const wchar_t* captionKey;
        const wchar_t* confirmationKey; // null: "select", nothing to do
        bool proposeYes;
        std::optional<ULONG> code;
    };
    // The functions the list offers to the connected sensor and level.
    std::vector<Function> Offered() const;
    EditRule Rule() const;

    SystemFactoryRecord m_read;
    SystemFactoryRecord m_edit;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_lock;
};
