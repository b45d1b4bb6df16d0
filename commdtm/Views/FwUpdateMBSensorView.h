// Page 250: the firmware of the one Modbus sensor on the serial line. The
// page finds the sensor (its bus address, recognition text and firmware
// identification), proposes the file remembered for the sensor's kind, and
// after a confirmation hands the update to the Modbus sensor command set.
//
// Bus address 0 reaches any sensor on the line: the page runs an update
// there only when "rescue sensor" is chosen, which it offers at operator
// level "H" only, and then tells the command set that it is the rescue.
#pragma once

#include "SensorFirmwarePage.h"

class ProtocolFunction;

class FwUpdateMBSensorView : public SensorFirmwarePage {
public:
    static constexpr LONG kViewId = 250;
    // The tag of the "rescue sensor" choice.
    static const wchar_t* const kRescue;

    explicit FwUpdateMBSensorView(ViewManager& views);
    ~FwUpdateMBSensorView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

    static const std::vector<Kind>& Kinds();

protected:
    std::vector<_bstr_t> OfferedChoices() override;

private:
    // The search's question to any sensor on the line (bus address 0): its
    // bus address.
    CommandResult ReadBusAddress(BYTE& address);
    // Whether a sensor answers that question now, in its application.
    bool AnswersInApplication();

    ProtocolFunction& m_link;
    std::vector<_bstr_t> m_sensors; // the device choice's captions (one)
};
