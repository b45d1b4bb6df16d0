// The serial settings of the link, persisted in the DTM's data set as the
// hexadecimal image of eight counted UTF-16LE texts.
#pragma once

#include "IPersistence.h"

class ComSettingsRecord : public IPersistence {
public:
    // Defaults of the connection type: 10 serial line, 20 and 30 wireless
    // ports; any other type leaves every text empty.
    explicit ComSettingsRecord(LONG connectionType);
    ComSettingsRecord(const ComSettingsRecord& other);
    ComSettingsRecord& operator=(const ComSettingsRecord& other);
    ~ComSettingsRecord() override;

    void ReadFromXML(const _bstr_t& text) override;
    _bstr_t WriteToXML() override;
    bool IsDirty() override { return Changed != 0; }
    void ResetDirty() override { Changed = 0; }
    void SetChanged() { Changed = 1; }

    // "COM" followed by 1 to 256 in plain decimal: the only names the link
    // turns into a device path.
    static bool IsPortName(const _bstr_t& port);
    // Why a text cannot stand in field 1 to 7 (baud rate, parity, data
    // bits, stop bits, converter, read and write time-out), or null when it
    // can; the converter is free text.
    static const char* FieldError(int field, const _bstr_t& text);
    // Plain decimal digits whose value lies in [low, high].
    static bool IsNumberIn(const _bstr_t& text, unsigned long low, unsigned long high);
    // Bounds of the numbers a data set may hold: baud rate and time-outs
    // (milliseconds; a minute at most, so a scan of the bus stays bounded).
    static constexpr unsigned long kMaxBaudRate = 4000000;
    static constexpr unsigned long kMaxTimeout = 60000;

    _bstr_t Port;
    _bstr_t BaudRate;
    _bstr_t Parity;       // device control block code: 0 none, 1 odd, 2 even, 3 mark, 4 space
    _bstr_t DataBits;
    _bstr_t StopBits;     // device control block code: 0 one, 1 one and a half, 2 two
    _bstr_t Converter;
    _bstr_t ReadTimeout;  // milliseconds
    _bstr_t WriteTimeout; // milliseconds
    BYTE Changed;
};
