// The communication DTM's pages: makes the page of a page id current, hands
// value edits and actions to it, builds the navigation tree by connection
// type and operator level, and sends the identification line.
//
// Page changes and edits come on the frame's thread, actions on the command
// worker: the current page is swapped under a lock and every page operation
// holds the page (a shared pointer) while it runs, so a page change never
// frees a page that is still working. No lock is held across a page
// operation: an action calls the frame (data-set lock, dialogs) and must not
// wait for a frame thread that waits for it. Pages guard their own records.
#pragma once

#include "AbstractView.h"

#include "platform/com/bstr.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ICoreServices;

class ViewManager {
public:
    // Page ids.
    static constexpr LONG kComSettings = 100;

    // The first page is a serial settings page that has not been shown.
    explicit ViewManager(ICoreServices& core);
    ~ViewManager();
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;

    // An id without a page, or one the navigation does not offer now,
    // changes nothing and sends nothing.
    void CreateView(LONG viewId);
    bool IsOffered(LONG viewId);
    bool SetValue(const _bstr_t& tag, const _bstr_t& value);
    void OnAction(LONG actionId);
    _bstr_t GetNavigationLayout();
    // The page ids the navigation offers now, in order.
    std::vector<LONG> NavigationEntries();
    // Stores a converter kind other than 0, then sends the identification
    // line (notification 50).
    void SendIdentification(LONG converterKind);
    // The identification line as it would be sent now.
    _bstr_t IdentificationLine();

    ICoreServices& Core() { return m_core; }
    bool SendLayout() const { return m_sendLayout; }
    void SetSendLayout(bool send) { m_sendLayout = send; }
    LONG GetConverterKind() const { return m_converterKind; }
    std::shared_ptr<AbstractView> CurrentPage();

    // The maker's web address for accessories, the hyperlink of the picture.
    static const wchar_t* const kAccessoriesUrl;

private:
    std::shared_ptr<AbstractView> MakePage(LONG viewId);
    // The page for an edit or action. The first page was made with the core
    // before the DTM knew its connection type and settings; until a page is
    // shown it is made again from what the core holds now.
    std::shared_ptr<AbstractView> WorkingPage();

    std::atomic<LONG> m_converterKind;
    std::atomic<bool> m_sendLayout;
    ICoreServices& m_core;
    std::mutex m_pageLock;
    std::shared_ptr<AbstractView> m_current;
    bool m_shown;
};
