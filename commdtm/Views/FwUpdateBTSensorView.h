// Page 500: the firmware of a Bluetooth sensor behind the Bluetooth adapter.
// Reading lists the sensors the adapter knows with their recognition texts;
// choosing one connects to it, reads its firmware identification and
// proposes the file remembered for its kind; applying hands the update to
// the Bluetooth sensor command set.
#pragma once

#include "SensorFirmwarePage.h"

class ProtocolFunction;

class FwUpdateBTSensorView : public SensorFirmwarePage {
public:
    static constexpr LONG kViewId = 500;

    explicit FwUpdateBTSensorView(ViewManager& views);
    ~FwUpdateBTSensorView() override;

    bool UpdateViewData() override;
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    void Discard() override;
    void Commit() override;
    _bstr_t GetAppLayout() override;

    static const std::vector<Kind>& Kinds();

protected:
    std::vector<_bstr_t> OfferedChoices() override;
    // The file, level and password wait for a sensor to be chosen.
    bool FieldsEnabled(const FirmwareImage& edited) const override;

private:
    // Connects to the sensor of the choice, reads its identification and
    // proposes the file of its kind. "select" is no sensor: the port is
    // not touched then.
    void SelectSensor(const _bstr_t& choice);

    ProtocolFunction& m_link;
};
