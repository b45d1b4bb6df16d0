// The open connections by communication reference; references are looked
// up without regard to case.
#pragma once

#include "IConnection.h"

#include <vector>

class IConnectionList {
public:
    virtual ~IConnectionList() = default;

    virtual LONG GetCount() = 0;
    virtual bool Contains(const _bstr_t& reference) = 0;
    // The list takes its own reference; a connection with the same key
    // replaces the earlier one. Null: CBaseException 551.
    virtual void AddConnection(IConnection* connection) = 0;
    // Takes the connection out and hands the list's reference to the caller;
    // the empty reference takes the first one (smallest key). Null when none.
    virtual IConnection* Remove(const _bstr_t& reference) = 0;
    // The connection with one reference added for the caller, or null.
    virtual IConnection* Find(const _bstr_t& reference) = 0;
    // Every reference as its connection holds it, in key order.
    virtual void GetCommunicationReferences(std::vector<_bstr_t>& references) = 0;
};
