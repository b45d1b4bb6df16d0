// The frame's calls on one DTM, each checked: a failed call or a refusal
// (VARIANT_FALSE) is a FrameError that names the DTM, the call and the
// reason. The DTM is reached only through its COM interfaces.
#pragma once

#include "platform/com/comptr.h"
#include "platform/fdt/fdt.h"

#include <string>

namespace frame {

class DtmCalls {
public:
    // A new DTM object of the class the ProgID names.
    static CComPtr<IUnknown> Create(const std::wstring& progId);

    DtmCalls(IUnknown* dtm, std::wstring systemTag) : m_dtm(dtm), m_tag(std::move(systemTag)) {}

    // IPersistStreamInit
    void InitNewStream() const;
    void Load(const std::string& bytes) const;
    std::string Save(bool clearDirty) const;
    bool IsDirty() const;

    // IDtm
    void Environment(IFdtContainer* container) const;
    void InitNew(const std::wstring& deviceType) const;
    void Config(const std::wstring& userInformation) const;
    void SetCommunication(IFdtCommunication* communication) const;
    void ReleaseCommunication() const;
    void PrepareToReleaseCommunication() const;
    void PrepareToDelete() const;
    void PrepareToRelease() const;

    // IDtm::GetFunctions for an operation phase ("engineering", ...).
    std::wstring Functions(const std::wstring& operationPhase) const;
    // IDtm::InvokeFunctionRequest.
    void InvokeFunction(const std::wstring& invokeId, const std::wstring& functionCall) const;

    // IDtmActiveXInformation::GetActiveXProgId: the ProgID of the control
    // that opens the function call; FrameError when the DTM names none.
    std::wstring ControlProgId(const std::wstring& functionCall) const;

    // IDtmInformation::GetInformation("FDT").
    std::wstring Information() const;

    // IDtmParameter: the whole parameter document, read and written.
    std::wstring Parameters() const;
    void SetParameters(const std::wstring& document) const;

    // The DTM's channel with that id (its name in the channel collection),
    // found by name or else by its path. FrameError when there is none.
    CComPtr<IFdtChannel> Channel(const std::wstring& channelId, const std::wstring& channelPath) const;

private:
    template <class Itf>
    CComPtr<Itf> Query(const wchar_t* name) const;
    void Check(HRESULT hr, VARIANT_BOOL result, const wchar_t* call) const;

    IUnknown* m_dtm;
    std::wstring m_tag;
};

} // namespace frame
