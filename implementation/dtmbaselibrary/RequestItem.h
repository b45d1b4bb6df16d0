// One FDT communication request of the device DTM and, once it is known,
// its answer: what the requesting thread and the event thread hand each
// other through the response buffer.
#pragma once

#include "platform/com/bstr.h"

class RequestItem {
public:
    enum Kind : LONG {
        KindConnect = 0,
        KindDisconnect = 1,
        KindTransaction = 2,
        // Any kind: the item of a thread that waits.
        KindAny = 3,
    };

    // A waiting item: empty texts, flags clear, kind 3.
    RequestItem();
    RequestItem(LONG kind, const _bstr_t& invokeId, const _bstr_t& request, bool keep);
    RequestItem(const RequestItem& other);
    RequestItem& operator=(const RequestItem& other);
    virtual ~RequestItem();

    // All seven fields.
    void CopyTo(RequestItem& target) const;

    void SetInvokeId(const _bstr_t& invokeId) { m_invokeId = invokeId; }
    // Answered: not aborted, completed.
    void SetResponse(const _bstr_t& response);
    // Ended by an abort: no response, aborted, completed.
    void SetAborted();

    // Whether this item answers the wanted one: a wanted item with no
    // invoke id and kind 3 takes any answer; otherwise equal invoke ids
    // (exact comparison), or the wanted item's kind when it names one.
    bool Matches(const RequestItem& wanted) const;

    LONG GetKind() const { return m_kind; }
    void SetKind(LONG kind) { m_kind = kind; }
    bool IsAborted() const { return m_aborted; }
    bool IsCompleted() const { return m_completed; }
    bool GetKeep() const { return m_keep; }
    _bstr_t GetInvokeId() const { return m_invokeId; }
    _bstr_t GetRequest() const { return m_request; }
    // The response.
    _bstr_t GetText() const { return m_response; }

private:
    _bstr_t m_request;
    _bstr_t m_response;
    _bstr_t m_invokeId;
    bool m_aborted;
    bool m_completed;
    LONG m_kind;
    bool m_keep;
};
