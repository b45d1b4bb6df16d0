// What the two sensor firmware-update pages (Modbus sensor, Bluetooth
// sensor) share beyond the firmware-page steps: the sensor's firmware
// identification that chooses the settings key, the operator-level file
// that offers level "H" and fills in passwords, the level and password
// fields, their view data and the update's result table.
//
// A typed or filled-in password stays on the page's side: the view data
// carries the field empty, and the password is registered with the logger
// as a value to mask.
#pragma once

#include "FirmwarePage.h"
#include "OperatorLevelFile.h"

#include <functional>

class SensorFirmwarePage : public FirmwarePage {
public:
    // One row of a sensor-kind table: a text in the identification and the
    // settings key of that kind.
    struct Kind {
        const wchar_t* marker;
        const wchar_t* key;
    };

protected:
    SensorFirmwarePage(ViewManager& views, const wchar_t* keys);

    // The levels the "setOperator" choice offers: "S", "D", and "H" when the
    // operator-level file exists.
    std::vector<_bstr_t> OfferedLevels(const FirmwareImage& record) const;
    // The password of a level from the operator-level file; empty when it
    // has none.
    _bstr_t PasswordOf(const _bstr_t& level) const;
    // The flag, level and password of the stored record from the file and
    // the core's level ("U" counts as "S"); the caller holds m_lock.
    void ReadLevels();
    // "setOperator" (an offered level; fills in its password) and
    // "enterPass"; false for any other tag or level.
    bool LevelOrPasswordChange(const std::wstring& tag, const _bstr_t& value);
    // The value change of both sensor pages: a device choice the page offers
    // (it fills in the password of the level as last read, then runs
    // `chosen`), the path, the level or the password while the page shows
    // them enabled; the Return key or a choice moves the focus to apply.
    bool SensorValueChange(const _bstr_t& tag, const _bstr_t& value, const std::function<void(const _bstr_t& choice)>& chosen);
    // Remembers the path under the key of the identification as it is now.
    void RememberForSensor(const std::vector<Kind>& kinds, const wchar_t* other, const _bstr_t& path);

    // The file, level and password fields of the layout (ids first, first + 1
    // and first + 2).
    void AddFileAndLoginFields(class CUILayoutDescription& layout, ULONG first, const FirmwareImage& stored);
    // Whether the file, level and password fields take a value with the
    // record as edited (the view data shows them so); all of them by
    // default.
    virtual bool FieldsEnabled(const FirmwareImage& edited) const;
    // The four entries of the view data; the last three enabled as
    // FieldsEnabled says.
    _bstr_t FourEntries(const FirmwareImage& stored, const FirmwareImage& edited);

    // The settings key of the identification: the first kind whose marker
    // it contains, else `other`.
    static const wchar_t* KeyOf(const _bstr_t& identification, const std::vector<Kind>& kinds, const wchar_t* other);

    _bstr_t m_identification; // guarded by m_lock
    COperatorLevelFile m_levels;
};
