// The identities of the test DTM and the interface through which the tests
// script its hooks and read what it saw; shared by the server and the tests.
#pragma once

#include "platform/com/unknown.h"

// Steers the test DTM; answered only by the test DTM's COM object, and only
// on its own thread.
struct ITestDtmScript : IUnknown {
    // hook: "AcceptDeviceType", "ReadParameters" (0 refuses, 1 accepts),
    // "Shutdown" (0 refuses, 1 accepts, 2 accepts and completes later), or
    // "NextReleaseStrategy" (how the DTMs created from now on announce their
    // release: 0 at once, 1 from the message loop, 2 from a thread).
    virtual HRESULT STDMETHODCALLTYPE SetAnswer(BSTR hook, LONG answer) = 0;
    // The hooks called so far, each followed by ";".
    virtual HRESULT STDMETHODCALLTYPE GetHookCalls(BSTR* calls) = 0;
    // The module's log entries at one level, one line each:
    // "name|message|details".
    virtual HRESULT STDMETHODCALLTYPE GetLog(LONG level, BSTR* entries) = 0;
    // Forgets the hook calls and the log.
    virtual HRESULT STDMETHODCALLTYPE ClearRecords() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDtmState(LONG* state) = 0;
    // The DTM's tag, kept with the data set.
    virtual HRESULT STDMETHODCALLTYPE SetTag(BSTR tag) = 0;
    // Raises a change of the communicating flag (the DTM's own activity).
    virtual HRESULT STDMETHODCALLTYPE SetCommunicating(VARIANT_BOOL communicating) = 0;
    // The DTM's busy flag (its own long work).
    virtual HRESULT STDMETHODCALLTYPE SetBusy(VARIANT_BOOL busy) = 0;
};
DEFINE_INTERFACE_ID(ITestDtmScript, "FA45E66A-7444-439A-8658-247947F62D8E");

DEFINE_GUID_CONST(CLSID_ZelTestDtm, "007EDE79-7726-4F28-A37B-4BF5C25A79FA");
#define ZELTESTDTM_APPID "{F7F9ADC7-BD75-434F-A85B-B3C89858B391}"
inline constexpr const wchar_t* kTestDtmProgId = L"ZelTest.Dtm.1";

// The one device type the test DTM knows.
inline constexpr const wchar_t* kTestDeviceType =
    L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><fdt:DtmDeviceType>"
    L"<fdt:VersionInformation name='Sensor A' vendor='Test' version='1.0' date='2020-01-01'/></fdt:DtmDeviceType></FDT>";
