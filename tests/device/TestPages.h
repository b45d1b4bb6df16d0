// Pages for the view manager's and the page base's tests: a data page that
// records what the base calls on it and answers each register pass with a
// successful status text, as every data page does.
#pragma once

#include "AbstractView.h"
#include "BaseException.h"
#include "ViewManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace devicefakes {

// What the pages were asked, in order ("1010 Read", "1010 OnLeave", ...).
inline std::vector<std::wstring>& PageLog()
{
    static std::vector<std::wstring> log;
    return log;
}

class RecordingPage : public AbstractView {
public:
    RecordingPage(ViewManager& viewManager, LONG viewId) : AbstractView(viewManager), m_viewId(viewId) {}
    ~RecordingPage() override { Log(L"Destroyed"); }

    bool UpdateViewData() override
    {
        Notify(14, L"<ViewData/>");
        Notify(30, L"false");
        return true;
    }
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override
    {
        Log(L"OnValueChange " + tag.str());
        if (onValueChange)
            onValueChange();
        return true;
    }
    void OnFirstShow(bool interactive) override
    {
        Log(interactive ? L"OnFirstShow 1" : L"OnFirstShow 0");
        AbstractView::OnFirstShow(interactive);
    }
    void OnLeave() override { Log(L"OnLeave"); }
    bool ReadRecord() override
    {
        Log(L"Read");
        if (onRead)
            onRead();
        return ProcessModbusError(CBaseException());
    }
    bool WriteRecord() override
    {
        Log(L"Write");
        return ProcessModbusError(CBaseException());
    }
    _bstr_t GetAppLayout() override { return _bstr_t(L"<Layout/>"); }

    std::function<void()> onRead;        // may throw
    std::function<void()> onValueChange; // runs inside OnValueChange

private:
    void Log(const std::wstring& what) { PageLog().push_back(std::to_wstring(m_viewId) + L" " + what); }

    LONG m_viewId;
};

template <LONG Id>
std::shared_ptr<AbstractView> MakeRecordingPage(ViewManager& viewManager)
{
    return std::make_shared<RecordingPage>(viewManager, Id);
}

} // namespace devicefakes
