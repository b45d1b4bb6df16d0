/*
 * Runs every page action in the same frame: busy notice 22, the action, end of busy 20, then the
 * layout flag and the text of finished work are cleared. An apply is Commit followed by Discard,
 * so what Commit leaves in m_wrote and m_done shapes the notices sent during and after the
 * reading. The pages supply the steps through the virtual methods.
 */
#include "AbstractView.h"

#include "BaseException.h"
#include "CommandResult.h"
#include "ExceptionLogging.h"
#include "ICoreServices.h"
#include "ScanCommand.h"
#include "ViewManager.h"

#include <string>

AbstractView::~AbstractView() = default;

void AbstractView::OnAction(LONG actionId)
{
    ICoreServices& core = m_views.Core();
    core.NotifyAll(22, L"");
    try {
        switch (actionId) {
        case kActionApply:
            m_wrote = m_readFailed = false;
            Commit();
            Discard();
            // A write that went with a failed reading after it gives "written" alone. An exception
            // from Commit or Discard skips this notice.
            core.NotifyAll(kAppliedNotice, m_wrote ? (m_readFailed ? L"written" : L"written read") : L"");
            core.NotifyAll(10, L"");
            // Asked after Discard, because the reading itself can call for a new layout.
            if (m_views.SendLayout())
                core.NotifyAll(12, GetAppLayout());
            UpdateViewData();
            break;
        case kActionRead:
            Discard();
            core.NotifyAll(10, L"");
            if (m_views.SendLayout())
                core.NotifyAll(12, GetAppLayout());
            UpdateViewData();
            break;
        case kActionClose:
            core.NotifyAll(90, L"");
            break;
        case kActionScan:
            // The scan runs after this action and reports its own busy state.
            core.PostCommand(new ScanCommand());
            break;
        default:
            break;
        }
    } catch (...) {
        // The control must leave its busy state even when the page failed.
        LogCaughtException(L"", ZEL_LOCATION());
    }
    core.NotifyAll(20, L"");
    m_views.SetSendLayout(false);
    m_done = _bstr_t();
}

void AbstractView::OnFirstShow()
{
    m_views.SetSendLayout(true);
    OnAction(kActionRead);
}

void AbstractView::OnLeave() {}

void AbstractView::FocusApply() { m_views.Core().NotifyAll(70, L"false"); }

bool AbstractView::Passed(const CommandResult& result, CommandResult& first)
{
    // With the results success, E5, E7 in turn, `first` ends as E5, the earliest failure.
    if (first.Succeeded() && !result.Succeeded())
        first = result;
    return result.Succeeded();
}

void AbstractView::ReportReadFailure(const CommandResult& result)
{
    if (result.Succeeded())
        return;
    m_readFailed = true;
    const _bstr_t coded = result.text + _bstr_t(L" (E") + _bstr_t(std::to_wstring(result.code).c_str()) + _bstr_t(L")");
    if (m_done.length() == 0)
        m_views.Core().NotifyAll(kFailureNotice, coded);
    else
        m_views.Core().NotifyAll(kFailureNotice, m_done + _bstr_t(L" ") + CommandResult::Translate(L"AbstractViewReportReadFailure01") + _bstr_t(L" ") + coded);
}

void AbstractView::ReportRefusal(const _bstr_t& text) { m_views.Core().NotifyAll(kFailureNotice, text); }
