// The page shown while no sensor answers (view 9000). For a sensor on a
// serial line the user picks the Modbus address the DTM looks for, or lets
// the page search for it; applying changes the bus information, publishes
// it and verifies the sensor again. Once a sensor answers the control is
// sent to the measurement group page. Wireless devices get a note only.
//
// The address choice is guarded by the page's lock against an edit that
// arrives on the frame's thread while the worker applies it.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "ModbusHandler.h"

class NoSensorView : public AbstractView {
public:
    static constexpr LONG kViewId = 9000;
    // Tags of the address choice: nothing chosen, search.
    static const wchar_t* const kNothingChosen;
    static const wchar_t* const kSearch;
    // Modbus slave addresses a sensor can have.
    static constexpr ULONG kLowestAddress = 1;
    static constexpr ULONG kHighestAddress = 247;
    // Register holding the sensor's own bus address.
    static constexpr int kAddressRegister = 4096;

    explicit NoSensorView(ViewManager& viewManager);
    ~NoSensorView() override;

    bool UpdateViewData() override;
    // Takes "-1", "0" (search) or an address from 1 to 247 for "divAddr"
    // on a serial line; anything else is refused (false, with a status
    // text for "divAddr") and changes nothing.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // Apply and refresh verify the sensor after the page's work; a sensor
    // that answers sends the control to page 1000.
    void OnAction(LONG actionId, bool interactive) override;
    // Forgets the choice; reads no register.
    bool ReadRecord() override;
    // Sets the chosen address, or searches for the sensor's address; a
    // search that finds nothing (or an address outside 1 to 247) keeps the
    // address in use.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

private:
    bool Search();
    // Whether the layout shows the address choice (a serial line).
    bool ShowsAddress() const;

    _bstr_t m_readAddress;
    _bstr_t m_editAddress;
    ModbusHandler m_modbus;
    Threading::CCriticalSection m_lock;
};
