// What the pages need of the device core beyond IDeviceCore: the frame's
// question dialog with a choice of buttons, the bus address of the sensor
// in the DTM's bus information, publishing that change to the frame, and
// the data logger's request for a new trace-file header.
//
// The device core implements it beside IDeviceCore; a page finds it with
// dynamic_cast on its core (PageServicesOf). A core without it makes the
// page operations that need it fail with 528 "Class is not initialized".
#pragma once

#include "platform/com/bstr.h"

class IDeviceCore;

class IDeviceCorePageServices {
public:
    // Button sets of AskUser.
    static constexpr LONG kButtonsOk = 1;
    static constexpr LONG kButtonsYesNo = 4;
    // Default buttons of AskUser.
    static constexpr LONG kDefaultOk = 3;
    static constexpr LONG kDefaultNo = 6;
    // Answers of AskUser (any answer the frame gives that is none of
    // these is 0).
    static constexpr LONG kAnswerNone = 0;
    static constexpr LONG kAnswerOk = 4;
    static constexpr LONG kAnswerYes = 6;
    static constexpr LONG kAnswerNo = 7;

    virtual ~IDeviceCorePageServices() = default;

    // An FDT user message (message type as IDeviceCore::ShowUserMessage)
    // with the button set and default button; returns the user's answer.
    virtual LONG AskUser(LONG messageType, const _bstr_t& title, const _bstr_t& text, LONG buttons, LONG defaultButton) = 0;
    // Sets the slave address of the bus information and marks the data
    // set modified.
    virtual void SetSlaveAddress(BYTE address) = 0;
    // Hands the changed bus information to the frame (the persistence
    // manager's publish with "modified" and without "save now").
    virtual void PublishBusInformation() = 0;
    // The data logger reads the channel names and units again at its next
    // sample and writes them into the trace file as a new header.
    virtual void RequestTraceHeader() = 0;
};

// The core's page services; throws CBaseException 528 when the core has
// none.
IDeviceCorePageServices& PageServicesOf(IDeviceCore* core);
