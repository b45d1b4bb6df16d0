// The list of the DTMs linked below a DTM: Refresh asks the frame's
// topology for their system tags and reads each of them through a DTM
// proxy. Entries that cannot be read are left out.
#pragma once

#include "LinkedDTM.h"
#include "LinkedDTMList.h"

#include <memory>
#include <vector>

class CLinkedDTMListImpl : public CLinkedDTMList {
public:
    CLinkedDTMListImpl() = default;
    ~CLinkedDTMListImpl() override = default;
    CLinkedDTMListImpl(const CLinkedDTMListImpl&) = delete;
    CLinkedDTMListImpl& operator=(const CLinkedDTMListImpl&) = delete;

    LONG GetCount() override;
    CLinkedDTM* GetAt(LONG index) override;
    void Clear() override;
    // CBaseException 528 before SetContainerServices (the list is left as
    // it was); 557 with the category as message when no bus information
    // exists for it (the entries made before stay).
    void Refresh(const _bstr_t& systemTag, const _bstr_t& selection, const _bstr_t& busCategory) override;
    void SetContainerServices(IContainerServices* containerServices) override { m_containerServices = containerServices; }

private:
    std::vector<std::unique_ptr<CLinkedDTM>> m_entries;
    IContainerServices* m_containerServices = nullptr;
};
