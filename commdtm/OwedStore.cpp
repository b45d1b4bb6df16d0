/*
 * Equality here covers each field of an answer and a peer, the owed answers in their order
 * included; a field added to either struct must be added here too.
 */
#include "OwedStore.h"

OwedStore::~OwedStore() = default;

bool operator==(const OwedStore::Answer& a, const OwedStore::Answer& b)
{
    return a.sent == b.sent && a.length == b.length && a.window == b.window && a.until == b.until && a.givenUp == b.givenUp &&
           a.request == b.request;
}

bool operator==(const OwedStore::Peer& a, const OwedStore::Peer& b)
{
    return a.framed == b.framed && a.head == b.head && a.owed == b.owed && a.arrived == b.arrived && a.paid == b.paid && a.base == b.base &&
           a.refused == b.refused && a.heard == b.heard && a.late == b.late && a.slowest == b.slowest;
}
