// The DTMs linked below a DTM in the frame's topology, as a list that is
// rebuilt on request.
#pragma once

#include "platform/com/bstr.h"

class CLinkedDTM;
class IContainerServices;

class CLinkedDTMList {
public:
    virtual LONG GetCount() = 0;
    // Owned by the list; valid until the next Clear, Refresh or the list's
    // end. CBaseException 513 for an index outside 0 to count - 1.
    virtual CLinkedDTM* GetAt(LONG index) = 0;
    virtual void Clear() = 0;
    // systemTag: the DTM whose linked DTMs are listed; selection: handed to
    // the frame's topology unchanged; busCategory: which bus information
    // the entries carry (a GUID text).
    virtual void Refresh(const _bstr_t& systemTag, const _bstr_t& selection, const _bstr_t& busCategory) = 0;
    virtual ~CLinkedDTMList() = default;
    // Not owned; bound once by the DTM implementation.
    virtual void SetContainerServices(IContainerServices* containerServices) = 0;
};
