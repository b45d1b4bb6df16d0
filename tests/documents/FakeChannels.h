// A DTM's channels as the parameter document meets them: channel objects
// with a path, a mode and a protocol list (or without the configuration
// interface), in a collection that counts from 1.
#pragma once

#include "platform/fdt/fdt.h"
#include "platform/fdt/satellite.h"

#include <atomic>
#include <string>
#include <vector>

namespace documentstest {

// Reference count for the fakes below. Self is the deriving class, and the count casts to it
// before deleting, so its own destructor runs although none here is virtual. DoAddRef and
// DoRelease have names of their own because a class with several COM bases must override AddRef
// and Release itself and forward to them.
template <class Self>
class RefCounted {
public:
    ULONG DoAddRef() { return ++m_refs; }
    ULONG DoRelease()
    {
        // The new count is kept in a local because the delete may destroy m_refs before the
        // return. Of two threads releasing at once, just one sees zero.
        ULONG left = --m_refs;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

private:
    // Starts at one, so a new object is already owned: a single Release without any AddRef
    // destroys it.
    std::atomic<ULONG> m_refs{1};
};

// The four IDispatch methods, which both fakes must define to be concrete classes. Callers have to
// use the typed interfaces, as late-bound calls get E_NOTIMPL.
#define DOCUMENTS_DISPATCH_STUBS                                                                                                          \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }                                                \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                                   \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }                  \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

// One object behind two interfaces, each with its own base pointer. It has to be created with new,
// since the last Release deletes it.
class FakeChannel final : public IFdtChannel, public IChannelConfiguration, public RefCounted<FakeChannel> {
public:
    // Created with one reference, which the creator owns.
    FakeChannel(const wchar_t* path, LONG mode, const std::wstring& protocols, bool configurable = true)
        : path(path), mode(mode), protocols(protocols), configurable(configurable)
    {
    }

    std::wstring path;
    LONG mode;
    // When empty, GetSupportedProtocolsXML succeeds with a null string, which lets a test present
    // a channel that names no protocols.
    std::wstring protocols;
    // When false, QueryInterface answers E_NOINTERFACE for IChannelConfiguration, so the mode and
    // protocols can't be reached through COM.
    bool configurable;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // IUnknown and IDispatch go through the IFdtChannel base each time. COM identity needs one
        // fixed IUnknown pointer per object, and a direct cast would be ambiguous with two such
        // bases.
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IFdtChannel>())
            *ppv = static_cast<IFdtChannel*>(this);
        else if (riid == uuidof<IChannelConfiguration>() && configurable)
            *ppv = static_cast<IChannelConfiguration*>(this);
        else
            return E_NOINTERFACE;
        // Counted only once an interface was found; a refused request leaves the out pointer null
        // and the count unchanged.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }
    DOCUMENTS_DISPATCH_STUBS

    // IFdtChannel
    HRESULT STDMETHODCALLTYPE GetChannelPath(BSTR* channelPath) override
    {
        *channelPath = SysAllocString(path.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IChannelConfiguration
    HRESULT STDMETHODCALLTYPE SetParameterXML(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParameterXML(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsChannelProtected(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelMode(LONG* channelMode) override
    {
        *channelMode = mode;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelId(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelId(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelTag(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetChannelTag(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSupportedProtocolsXML(BSTR* supportedProtocols) override
    {
        *supportedProtocols = protocols.empty() ? nullptr : SysAllocString(protocols.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddSupportedProtocol(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved1(LONG, LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved2(LONG, LONG) override { return E_NOTIMPL; }
};

class FakeChannelCollection final : public IChannelCollection, public RefCounted<FakeChannelCollection> {
public:
    // Gives back the one reference per channel that Add took over. A channel still held through
    // get_Item has a reference of its own and outlives the collection.
    ~FakeChannelCollection()
    {
        for (FakeChannel* channel : channels)
            channel->Release();
    }
    // Takes the creator's reference.
    void Add(FakeChannel* channel) { channels.push_back(channel); }

    std::vector<FakeChannel*> channels;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == uuidof<IUnknown>() || riid == uuidof<IDispatch>() || riid == uuidof<IChannelCollection>())
            *ppv = static_cast<IChannelCollection*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return DoAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return DoRelease(); }
    DOCUMENTS_DISPATCH_STUBS

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override
    {
        *count = static_cast<LONG>(channels.size());
        return S_OK;
    }
    // Hands out a new reference that the caller releases. With two channels, index 2 returns
    // channels[1], while 0 and 3 give E_INVALIDARG and a null channel.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IFdtChannel** channel) override
    {
        *channel = nullptr;
        // The type is tested first because lVal is valid only for VT_I4. Other integer variants,
        // VT_I2 for example, are refused and not converted.
        if (index.vt != VT_I4 || index.lVal < 1 || index.lVal > static_cast<LONG>(channels.size()))
            return E_INVALIDARG;
        *channel = channels[index.lVal - 1];
        (*channel)->AddRef();
        return S_OK;
    }
};

} // namespace documentstest
