// The container services as the DTM implementation offers them, reduced to
// what these tests need: the frame's container from the global interface
// table (fetched afresh on every call), and user dialogs through it.
#pragma once

#include "FakeFrame.h"
#include "GIT.h"
#include "IContainerServices.h"

namespace dtmtest {

class FakeContainerServices : public IContainerServices {
public:
    ~FakeContainerServices() override { SetContainer(nullptr); }

    // Registers the container in the global interface table (on the calling
    // thread, which becomes the frame's thread).
    void SetContainer(IFdtContainer* container)
    {
        CGIT::GetInstance().RevokeInterface(m_cookie);
        m_cookie = container ? CGIT::GetInstance().RegisterInterface(container, uuidof<IFdtContainer>()) : 0;
    }

    _bstr_t systemTag{L"SystemTag1"};
    std::vector<std::wstring> dialogRequests;

    bool OpenActiveXRequest(const _bstr_t&) override { return false; }
    bool CloseActiveXRequest(const _bstr_t&, bool) override { return false; }
    bool LockDataSet() override { return false; }
    bool UnlockDataSet() override { return false; }
    CComPtr<IUnknown> GetDTMForSystemTag(const _bstr_t&) override { return nullptr; }
    bool ReleaseDTMForSystemTag(const _bstr_t&) override { return false; }
    bool IsProtocolRequired(const _bstr_t&, const _bstr_t&) override { return false; }
    void GetLinkedDTMs(const _bstr_t&, const _bstr_t&, std::list<_bstr_t>&) override {}
    _bstr_t UserDialog(const _bstr_t& document) override
    {
        dialogRequests.push_back(document.str());
        CComQIPtr<IFdtDialog> dialog(GetFdtContainer());
        BSTR response = nullptr;
        if (!dialog || FAILED(dialog->UserDialog(systemTag, document, &response)))
            return _bstr_t(L"");
        return _bstr_t(response, false);
    }
    CComPtr<IFdtContainer> GetFdtContainer() override { return CGIT::GetInstance().GetInterface<IFdtContainer>(m_cookie); }
    void GetChildren(const _bstr_t&, std::list<_bstr_t>&) override {}
    void DeleteChild(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t CreateChild(const _bstr_t&, const _bstr_t&) override { return L""; }

private:
    DWORD m_cookie = 0;
};

} // namespace dtmtest
