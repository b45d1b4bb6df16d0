// The product calibration of the classic generation (view 4300): the
// product point's state, the commands its status word offers (a product
// value entered, or a command code), and at level "H" the coefficients.
// When the commands offered change with a read, the layout is sent again.
//
// Threads: OnValueChange (and its UpdateViewData) on the frame's thread,
// everything else on the command worker; the records are copied under the
// page's lock.
#pragma once

#include "AbstractView.h"
#include "CalibrationPointRules.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "ModbusHandler.h"
#include "RegisterShadow.h"

#include <array>

class FileHandler;

struct CalibrationPoint6Record {
    _bstr_t selProdComm;
    _bstr_t caliProdVal;
    _bstr_t caliProdValUnit;
    _bstr_t cpStatus;
    _bstr_t cpValueUnit;
    _bstr_t cpValue;
    _bstr_t cpTempUnit;
    _bstr_t cpTemp;
    _bstr_t cpNumber;
    _bstr_t cpOpHour;
    _bstr_t cpOpHourUnit;
    _bstr_t cpTime;
    _bstr_t cpTimeUnit;
    std::array<_bstr_t, 4> cpDatAct;
    std::array<_bstr_t, 4> cpDatActUnit;
    std::array<_bstr_t, 3> coeff;
    std::array<_bstr_t, 2> coeffUnit;
    _bstr_t cpPressureUnit;
    _bstr_t cpPressure;
    _bstr_t cpSalinityUnit;
    _bstr_t cpSalinity;
    _bstr_t cpLimitUnit;
    _bstr_t cpLimitMin;
    _bstr_t cpLimitMax;
};

class CalibrationPoint6View : public AbstractView {
public:
    static constexpr LONG kViewId = 4300;
    static constexpr int kValueRegister = 5322;
    static constexpr int kCommandRegister = 5340;

    explicit CalibrationPoint6View(ViewManager& viewManager);
    ~CalibrationPoint6View() override;

    bool UpdateViewData() override;
    // Takes a command the status word offers, a product value while its
    // field is shown, or a coefficient at level "H".
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    bool ReadRecord() override;
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;
    void ExportDocumentation(FileHandler& report);

    // Whether the sensor's firmware has the product calibration.
    static bool Shown(const SensorIdentity& identity);

private:
    struct Snapshot {
        CalibrationPoint6Record sensor;
        CalibrationPoint6Record edit;
        CalibrationPointRules::ProductState state;
        _bstr_t initialValue;
    };
    Snapshot Take();
    SensorIdentity Identity() const;
    EditRule Rule(const Snapshot& s, const SensorIdentity& identity) const;
    std::vector<_bstr_t> Commands(const Snapshot& s) const;

    ModbusHandler m_modbus;
    RegisterShadow m_shadow;
    CalibrationPoint6Record m_sensorRec;
    CalibrationPoint6Record m_editRec;
    CalibrationPointRules::ProductState m_state;
    ULONG m_previousCommands = 0;
    _bstr_t m_initialValue;
    Threading::CCriticalSection m_lock;
};
