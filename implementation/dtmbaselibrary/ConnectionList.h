// The open connections of a channel, keyed by their communication reference
// in lower case. Each entry holds one reference on its connection. Used from
// the FDT call's thread, the job worker, the response worker and the
// shutdown thread: every operation holds the list's lock.
#pragma once

#include "CriticalSection.h"
#include "IConnectionList.h"

#include <map>
#include <string>

class CConnectionList : public IConnectionList {
public:
    CConnectionList();
    // Releases the connections still listed.
    ~CConnectionList() override;
    CConnectionList(const CConnectionList&) = delete;
    CConnectionList& operator=(const CConnectionList&) = delete;

    LONG GetCount() override;
    bool Contains(const _bstr_t& reference) override;
    void AddConnection(IConnection* connection) override;
    IConnection* Remove(const _bstr_t& reference) override;
    IConnection* Find(const _bstr_t& reference) override;
    void GetCommunicationReferences(std::vector<_bstr_t>& references) override;

    // Moves every connection to the target, first key first; this list is
    // empty afterwards.
    void MoveAllTo(IConnectionList& target);

private:
    // Keys compare as UTF-16 code units, as the references travel.
    struct KeyOrder {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };
    static std::wstring KeyOf(const _bstr_t& reference);

    Threading::CCriticalSection m_lock;
    std::map<std::wstring, IConnection*, KeyOrder> m_connections;
};
