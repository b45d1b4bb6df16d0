// The concrete DTM of the test server: it overrides the twelve hooks that
// the real DTMs override, answers as the tests script it, and records which
// hooks ran. Its tag is kept with the data set.
#pragma once

#include "DTMBase.h"
#include "StringObject.h"

#include <map>
#include <string>

class CTestDTMCoreImpl : public CDTMBase {
public:
    CTestDTMCoreImpl();
    ~CTestDTMCoreImpl() override;

    void SetAnswer(const std::wstring& hook, LONG answer) { m_answers[hook] = answer; }
    std::wstring HookCalls() const { return m_calls; }
    void ClearHookCalls() { m_calls.clear(); }
    void SetTagValue(const _bstr_t& tag) { m_tag.SetValue(tag); }

    void CallbackSetLanguage(const _bstr_t& language) override;
    bool CallbackAcceptDeviceType(CDeviceType& deviceType) override;
    void CallbackGetInformation(CDTMInformationDocumentImpl& document) override;
    GUID CallbackGetClassID() override;
    void CallbackConfigureLogger() override;
    void CallbackInitialize(CDeviceType& deviceType) override;
    _bstr_t CallbackGetTag() override;
    // Keeps the communication only when the frame handed one over.
    bool CallbackPrepareComm() override;
    bool CallbackShutdown(bool& completesLater) override;
    bool CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t& text, bool& flag) override;
    void CallbackWriteParameters(CDTMParameterDocumentImpl& document) override;
    bool CallbackReadParameters(CDTMParameterDocumentImpl& document) override;

private:
    LONG Answer(const wchar_t* hook, LONG otherwise) const;
    void Record(const std::wstring& call) { m_calls += call + L";"; }

    std::map<std::wstring, LONG> m_answers;
    std::wstring m_calls;
    CStringObject m_tag;
    bool m_registered;
};
