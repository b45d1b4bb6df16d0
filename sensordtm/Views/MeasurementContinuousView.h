// The continuous measurement page (view 1030): the user's control of the
// data logger. It shows the logger's latest sample and lets the user pick
// the trace state (display only, or recorded to a trace file), the sampling
// interval and the trace folder; interval and folder are kept in the
// settings document. Showing the page starts the display sampling when the
// logger is idle; leaving it stops a display sampling but not a recording.
//
// The page reads and writes no sensor registers itself.
//
// Threads: OnValueChange (and the UpdateViewData it runs) arrives on the
// frame's thread while the worker may run an action of the page; the trace
// settings and the sample are copied under the page's lock.
#pragma once

#include "AbstractView.h"
#include "CriticalSection.h"
#include "EditRule.h"
#include "SensorSample.h"
#include "TraceSettings.h"

class MeasurementContinuousView : public AbstractView {
public:
    static constexpr LONG kViewId = 1030;

    explicit MeasurementContinuousView(ViewManager& viewManager);
    ~MeasurementContinuousView() override;

    bool UpdateViewData() override;
    // Takes an offered interval, a trace state the page offers and, while
    // nothing is recorded, a folder; false for any other tag.
    bool OnValueChange(const _bstr_t& tag, const _bstr_t& value) override;
    // A trace state that goes to "stopTrace" is handed to the logger at
    // once, without the sensor; every other action is the base's.
    void OnAction(LONG actionId, bool interactive) override;
    void OnFirstShow(bool interactive) override;
    void OnLeave() override;
    // A new sample, and interval and folder from the settings document.
    bool ReadRecord() override;
    // Checks interval and folder before anything is saved: a refused one
    // saves nothing and leaves the logger as it was. Otherwise saves what
    // changed and hands the settings to the logger.
    bool WriteRecord() override;
    _bstr_t GetAppLayout() override;

    // A trace folder the page refuses: one holding a character that no
    // folder name may hold.
    static bool IsRefusedFolder(const _bstr_t& folder);

private:
    EditRule Rule(const TraceSettings& applied) const;
    std::vector<std::pair<_bstr_t, _bstr_t>> IntervalChoices() const;
    void Take(TraceSettings& applied, TraceSettings& edit, SensorSample* sample = nullptr);
    // The settings to the logger, and the page's applied ones; false (the
    // logger's reason in `failure`) when it could not take their state.
    bool HandToLogger(const TraceSettings& settings, _bstr_t* failure = nullptr);
    // A refused apply: its status text now and again after the read that
    // ends the apply.
    void Refuse(const _bstr_t& text);

    SensorSample m_sample;
    TraceSettings m_applied;
    TraceSettings m_edit;
    _bstr_t m_refusal;
    Threading::CCriticalSection m_lock;
};
