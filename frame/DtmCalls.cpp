/*
 * Turns COM calls on a DTM into methods that return a value or throw FrameError. Create makes the
 * object from a ProgID; after that each method queries the interface it needs, calls it and has
 * the outcome judged, mostly by Check. An instance holds the DTM as a plain pointer without a
 * reference of its own, so the caller has to keep the object alive for as long as the instance is
 * used. The order of the calls is the caller's to keep, since no state is tracked here.
 */
#include "frame/DtmCalls.h"

#include "frame/ClassList.h"
#include "frame/FrameError.h"
#include "frame/ServerRegistration.h"

#include "cmdline/OptionParser.h"
#include "platform/base/text.h"
#include "platform/com/activation.h"
#include "platform/com/registry.h"
#include "platform/com/stream.h"

namespace frame {

// COM has to be initialised on the calling thread. A ProgID that does not resolve is explained in
// steps: first a registry that cannot be read, then a similar registered name, then the advice to
// register.
CComPtr<IUnknown> DtmCalls::Create(const std::wstring& progId)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
    if (FAILED(hr)) {
        // A registry that cannot be read names no class; what is wrong with
        // it is the cause.
        const std::wstring trouble = platform::RegistryTrouble();
        if (!trouble.empty())
            throw FrameError(trouble);
        // A slip in a name the registry has.
        std::vector<ClassList::Entry> entries;
        LONG error = 0;
        std::vector<std::string> names;
        // The list serves only the suggestion, so a failure to read it is not reported; the error
        // about the ProgID itself still is.
        if (ClassList::Read(entries, error))
            for (const auto& entry : entries)
                if (!entry.progId.empty())
                    names.push_back(platform::ToUtf8(entry.progId));
        const std::string meant = cmdline::Closest(platform::ToUtf8(progId), names);
        throw FrameError(L"no class is registered as \"" + progId + L"\"" +
                         (meant.empty() ? L" (run fdtframe register first?)" : L": did you mean \"" + platform::FromUtf8(meant) + L"\"?"));
    }
    CComPtr<IUnknown> dtm;
    // An error object left on this thread by an earlier call would otherwise survive a failed
    // creation and could be taken for its cause.
    SetErrorInfo(0, nullptr);
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(), reinterpret_cast<void**>(&dtm.p));
    if (FAILED(hr))
        throw FrameError(L"cannot create a DTM of \"" + progId + L"\": " + ServerRegistration::CreationFailure(hr));
    // A class can be created and still be no DTM. The test takes a reference to IDtm only for this
    // line; the caller gets the IUnknown.
    if (CComQIPtr<IDtm>(dtm) == nullptr)
        throw FrameError(L"\"" + progId + L"\" is no DTM (it has no IDtm)");
    return dtm;
}

// A null DTM gives the same error as a missing interface. `name` is text for that error and need
// not be a bare interface name: "channels (IDtmChannel)" reads as "<tag> has no channels
// (IDtmChannel)". The reference returned is released by the smart pointer, in most calls at the
// end of the statement.
template <class Itf>
CComPtr<Itf> DtmCalls::Query(const wchar_t* name) const
{
    CComPtr<Itf> itf;
    if (!m_dtm || FAILED(m_dtm->QueryInterface(uuidof<Itf>(), reinterpret_cast<void**>(&itf.p))) || !itf)
        throw FrameError(m_tag + L" has no " + name);
    return itf;
}

// The HRESULT is judged first because the result means nothing after a failed call. Calls without
// a yes or no of their own pass VARIANT_TRUE. Only VARIANT_TRUE, which is -1, counts as yes: a DTM
// that answers 1 is taken to refuse.
void DtmCalls::Check(HRESULT hr, VARIANT_BOOL result, const wchar_t* call) const
{
    if (FAILED(hr))
        throw FrameError(std::wstring(call) + L" of " + m_tag + L" failed: " + FrameError::ResultText(hr));
    if (result != VARIANT_TRUE)
        throw FrameError(m_tag + L" refused " + call);
}

// Starts the DTM's storage without a saved data set. By the IPersistStreamInit contract an object
// is initialised by this or by Load, not by both.
void DtmCalls::InitNewStream() const
{
    HRESULT hr = Query<IPersistStreamInit>(L"IPersistStreamInit")->InitNew();
    Check(hr, VARIANT_TRUE, L"IPersistStreamInit::InitNew");
}

// Copies the bytes into a memory stream and has the DTM read its data set from it. An empty string
// gives the DTM an empty stream.
void DtmCalls::Load(const std::string& bytes) const
{
    CComPtr<IStream> stream;
    // TRUE ties the memory to the stream, so the last release frees both.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    ULONG written = 0;
    if (!bytes.empty())
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    LARGE_INTEGER start{};
    // Writing leaves the position at the end; without the rewind the DTM would find nothing to
    // read.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    CComPtr<IPersistStreamInit> persist = Query<IPersistStreamInit>(L"IPersistStreamInit");
    // Any error text found after the call then comes from this Load and not from an earlier one.
    SetErrorInfo(0, nullptr);
    HRESULT hr = persist->Load(stream);
    if (FAILED(hr)) {
        // The DTM's own words for why it refused the data set, when it gave
        // them.
        if (const std::wstring why = FrameError::ErrorInfoText(); !why.empty())
            throw FrameError(L"IPersistStreamInit::Load of " + m_tag + L" failed: " + why + L" (" + FrameError::ResultText(hr) + L")");
    }
    // Reached with a failure only when the DTM left no words; the error then carries the result
    // code alone.
    Check(hr, VARIANT_TRUE, L"IPersistStreamInit::Load");
}

// With clearDirty the DTM is told to reset its changed flag, which IsDirty reads; pass false for a
// copy that should not count as the save.
std::string DtmCalls::Save(bool clearDirty) const
{
    CComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream.p);
    HRESULT hr = Query<IPersistStreamInit>(L"IPersistStreamInit")->Save(stream, clearDirty ? TRUE : FALSE);
    Check(hr, VARIANT_TRUE, L"IPersistStreamInit::Save");
    LARGE_INTEGER start{};
    ULARGE_INTEGER end{};
    // A seek to the end reports the size, 0 bytes past the last one written; the second seek goes
    // back so that the read starts at the first byte.
    stream->Seek(start, STREAM_SEEK_END, &end);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes(static_cast<std::size_t>(end.QuadPart), '\0');
    ULONG read = 0;
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    // Cuts the buffer to what was really read, so no padding zeros end up in the data set.
    bytes.resize(read);
    return bytes;
}

// S_OK means changed and S_FALSE unchanged; a failed call also reads as unchanged, and only a
// missing interface throws.
bool DtmCalls::IsDirty() const { return Query<IPersistStreamInit>(L"IPersistStreamInit")->IsDirty() == S_OK; }

void DtmCalls::Environment(IFdtContainer* container) const
{
    // Starting from VARIANT_FALSE makes a DTM that returns success without setting the result
    // count as refusing. The other calls with a result do the same.
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->Environment(_bstr_t(m_tag), container, &result);
    Check(hr, result, L"IDtm::Environment");
}

// Tells the DTM which device type it stands for; the storage is started separately by
// InitNewStream.
void DtmCalls::InitNew(const std::wstring& deviceType) const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->InitNew(_bstr_t(deviceType), &result);
    Check(hr, result, L"IDtm::InitNew");
}

void DtmCalls::Config(const std::wstring& userInformation) const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->Config(_bstr_t(userInformation), &result);
    Check(hr, result, L"IDtm::Config");
}

void DtmCalls::SetCommunication(IFdtCommunication* communication) const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->SetCommunication(communication, &result);
    Check(hr, result, L"IDtm::SetCommunication");
}

void DtmCalls::ReleaseCommunication() const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->ReleaseCommunication(&result);
    Check(hr, result, L"IDtm::ReleaseCommunication");
}

// Returning without an error means that the DTM agreed to the request; a no arrives as FrameError,
// so a caller that goes on to ReleaseCommunication has to handle it first.
void DtmCalls::PrepareToReleaseCommunication() const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->PrepareToReleaseCommunication(&result);
    Check(hr, result, L"IDtm::PrepareToReleaseCommunication");
}

void DtmCalls::PrepareToDelete() const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->PrepareToDelete(&result);
    Check(hr, result, L"IDtm::PrepareToDelete");
}

void DtmCalls::PrepareToRelease() const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->PrepareToRelease(&result);
    Check(hr, result, L"IDtm::PrepareToRelease");
}

std::wstring DtmCalls::Functions(const std::wstring& operationPhase) const
{
    _bstr_t document;
    // The phase goes into the attribute as it stands, so it has to be a plain word without XML
    // markup characters.
    std::wstring phase = L"<FDT xmlns=\"x-schema:FDTOperationPhaseSchema.xml\" operationPhase=\"" + operationPhase + L"\"/>";
    HRESULT hr = Query<IDtm>(L"IDtm")->GetFunctions(_bstr_t(phase), document.GetAddress());
    Check(hr, VARIANT_TRUE, L"IDtm::GetFunctions");
    // An empty document is returned as it is, unlike in Parameters and Information, where it is an
    // error.
    return document.str();
}

// Success says that the DTM accepted the request, not that the function has finished.
void DtmCalls::InvokeFunction(const std::wstring& invokeId, const std::wstring& functionCall) const
{
    VARIANT_BOOL result = VARIANT_FALSE;
    HRESULT hr = Query<IDtm>(L"IDtm")->InvokeFunctionRequest(_bstr_t(invokeId), _bstr_t(functionCall), &result);
    Check(hr, result, L"IDtm::InvokeFunctionRequest");
}

std::wstring DtmCalls::Parameters() const
{
    _bstr_t document;
    HRESULT hr = Query<IDtmParameter>(L"IDtmParameter")->GetParameters(_bstr_t(L"FDT"), document.GetAddress());
    Check(hr, VARIANT_TRUE, L"IDtmParameter::GetParameters");
    // A DTM can report success and still hand back a null or empty string; length() is 0 for both.
    if (document.length() == 0)
        throw FrameError(m_tag + L" returned an empty parameter document");
    return document.str();
}

void DtmCalls::SetParameters(const std::wstring& document) const
{
    VARIANT_BOOL accepted = VARIANT_FALSE;
    HRESULT hr = Query<IDtmParameter>(L"IDtmParameter")->SetParameters(_bstr_t(L"FDT"), _bstr_t(document), &accepted);
    Check(hr, accepted, L"IDtmParameter::SetParameters");
}

std::wstring DtmCalls::ControlProgId(const std::wstring& functionCall) const
{
    _bstr_t progId;
    HRESULT hr = Query<IDtmActiveXInformation>(L"IDtmActiveXInformation")->GetActiveXProgId(_bstr_t(functionCall), progId.GetAddress());
    Check(hr, VARIANT_TRUE, L"IDtmActiveXInformation::GetActiveXProgId");
    if (progId.length() == 0)
        throw FrameError(m_tag + L" names no control for its user interface");
    return progId.str();
}

std::wstring DtmCalls::Information() const
{
    _bstr_t document;
    HRESULT hr = Query<IDtmInformation>(L"IDtmInformation")->GetInformation(_bstr_t(L"FDT"), document.GetAddress());
    Check(hr, VARIANT_TRUE, L"IDtmInformation::GetInformation");
    if (document.length() == 0)
        throw FrameError(m_tag + L" returned an empty information document");
    return document.str();
}

// Tries the collection by name first and then compares each channel's path, so a DTM whose
// collection does not know the id can still be matched. Only a collection that cannot be had, or
// no match at all, throws.
CComPtr<IFdtChannel> DtmCalls::Channel(const std::wstring& channelId, const std::wstring& channelPath) const
{
    CComPtr<IChannelCollection> channels;
    HRESULT hr = Query<IDtmChannel>(L"channels (IDtmChannel)")->GetChannels(&channels.p);
    if (FAILED(hr) || !channels)
        throw FrameError(L"IDtmChannel::GetChannels of " + m_tag + L" gave no channels" + (FAILED(hr) ? L": " + FrameError::ResultText(hr) : L""));
    CComPtr<IFdtChannel> channel;
    _variant_t name(channelId.c_str());
    if (SUCCEEDED(channels->get_Item(name, &channel.p)) && channel)
        return channel;
    // Stays 0 if the count cannot be read, which skips the search and ends in the error below.
    LONG count = 0;
    channels->get_Count(&count);
    // COM collections count from 1. The numeric variant asks for a position, where the string
    // variant above asked for a name.
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IFdtChannel> candidate;
        _variant_t position(static_cast<long>(i));
        // One unreadable entry is passed over so that the channels after it can still match.
        if (FAILED(channels->get_Item(position, &candidate.p)) || !candidate)
            continue;
        _bstr_t path;
        if (SUCCEEDED(candidate->GetChannelPath(path.GetAddress())) && path.str() == channelPath)
            return candidate;
    }
    throw FrameError(m_tag + L" has no channel \"" + channelId + L"\"");
}

} // namespace frame
