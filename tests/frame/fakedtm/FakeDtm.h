// The fake DTM of the frame's tests: a small DTM server (IDtm,
// IPersistStreamInit, IDtmInformation, one channel "Address", the control
// services) with a test interface through which a test steers it and reads
// what it was asked. Shared by the server and the tests.
#pragma once

#include "platform/com/com.h"

// How the fake announces that it is prepared to release (itself or its
// communication).
enum FakeReleaseMode : LONG {
    FakeReleaseFromMessageLoop = 0, // from its window's message, after the call returned
    FakeReleaseInsideCall = 1,      // before the call returns
    FakeReleaseFromThread = 2,      // from a thread of its own
    FakeReleaseNever = 3,
};

struct IFakeDtm : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetReleaseMode(LONG mode) = 0;
    // Whether its channel takes children (ValidateAddChild).
    virtual HRESULT STDMETHODCALLTYPE SetAcceptChildren(VARIANT_BOOL accept) = 0;
    // Every call it received, one per line, e.g. "Environment(DTM1)".
    virtual HRESULT STDMETHODCALLTYPE GetJournal(BSTR* journal) = 0;
    // Changes its data set as a DTM does: data-set lock from the frame, the
    // change, a save request; the lock is given back at the next save.
    // VARIANT_FALSE when the frame refused the lock.
    virtual HRESULT STDMETHODCALLTYPE SetNote(BSTR note, VARIANT_BOOL* changed) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNote(BSTR* note) = 0;
    // Topology calls on its channel, made from a worker thread of its own
    // (as a bus scan does) while the calling thread serves its messages.
    virtual HRESULT STDMETHODCALLTYPE CreateChildFromWorker(BSTR dtmInit, BSTR* childTag) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeleteChildFromWorker(BSTR childTag, VARIANT_BOOL* deleted) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildNodesFromWorker(BSTR* childList) = 0;
    // IFdtDialog::UserDialog with its own system tag.
    virtual HRESULT STDMETHODCALLTYPE AskUser(BSTR request, BSTR* response) = 0;
    // IUpdateUI::Update to every registered control, from a worker thread
    // (as a DTM's notification thread); returns at once.
    virtual HRESULT STDMETHODCALLTYPE NotifyControls(LONG kind, BSTR text) = 0;
    // Asks the frame to close every registered control and serves its
    // messages until they unregistered (at most two seconds); VARIANT_TRUE
    // when none is left.
    virtual HRESULT STDMETHODCALLTYPE CloseControls(VARIANT_BOOL* closed) = 0;
};
DEFINE_INTERFACE_ID(IFakeDtm, "4C53D402-913D-4AE3-8A23-3C69DD64826D");

DEFINE_GUID_CONST(CLSID_FakeDtm, "5E128009-E503-4036-B380-3F60A8761C1F");
DEFINE_GUID_CONST(LIBID_FakeDtmLib, "538D2CF7-5BDC-40C6-8206-CA759C7222D6");
#define FAKEDTM_APPID "{15B4132D-496D-4F31-8252-496C16AB0DB8}"
inline constexpr const wchar_t* kFakeDtmProgId = L"ZelTest.FakeDtm.1";
