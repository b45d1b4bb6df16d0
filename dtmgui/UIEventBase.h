// What the user did in the control, as an event object: the raiser builds
// it on its stack and hands it to the controller, the edit model lets it
// call the matching IUIEventCallback operation (double dispatch), and the
// raiser reads back what the handler wrote into it.
#pragma once

#include "platform/com/bstr.h"

class IUIEventCallback;

class CUIEventBase {
public:
    // Event kinds.
    static constexpr LONG kTextDataSet = 2;
    static constexpr LONG kAction = 3;
    static constexpr LONG kStatusArea = 4;
    static constexpr LONG kViewRequest = 5;
    static constexpr LONG kComboBoxSet = 7;
    static constexpr LONG kBitEnumSet = 9;
    static constexpr LONG kViewActivated = 10;
    static constexpr LONG kOptionSet = 13;
    static constexpr LONG kViewChanging = 14;

    virtual ~CUIEventBase() = default;
    // Calls the callback operation of the event's kind; its answer.
    virtual bool Accept(IUIEventCallback& callback) = 0;

    LONG GetKind() const { return m_kind; }

    // A handler refuses the event's value with a message.
    void Reject(const _bstr_t& message);
    void SetRejected(bool rejected) { m_rejected = rejected; }
    bool IsRejected() const { return m_rejected; }
    // The message of a refusal; empty while the event is not refused.
    _bstr_t GetMessage() const;
    void SetMessage(const _bstr_t& message) { m_message = message; }

protected:
    explicit CUIEventBase(LONG kind);
    CUIEventBase(const CUIEventBase&) = default;
    CUIEventBase& operator=(const CUIEventBase&) = default;

private:
    LONG m_kind;
    bool m_rejected = false;
    _bstr_t m_message;
};
