// The channel dictionary: the channels of one DTM under their names, in the
// order they were added. Free-threaded: a DTM reaches its collection from
// any of its threads.
#pragma once

#include "platform/com/com.h"
#include "platform/fdt/fdt.h"

#include <mutex>
#include <string>
#include <vector>

// The dispatch halves of the two interfaces (Item is the default member).
BEGIN_DISPATCH_TABLE(IChannelCollection)
    DISP_METHOD(0, get_Item)
    DISP_METHOD(1, get_Count)
END_DISPATCH_TABLE()

BEGIN_DISPATCH_TABLE(IChannelDictionaryAdmin)
    DISP_METHOD(1, Add)
    DISP_METHOD(2, RemoveAll)
END_DISPATCH_TABLE()

class CChannelDictionary : public CComObjectRootEx<CComMultiThreadModel>,
                           public CComCoClass<CChannelDictionary, &CLSID_ChannelDictionary>,
                           public IDispatchImpl<IChannelCollection>,
                           public IDispatchImpl<IChannelDictionaryAdmin> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CChannelDictionary)
        COM_INTERFACE_ENTRY(IChannelCollection)
        COM_INTERFACE_ENTRY(IChannelDictionaryAdmin)
        COM_INTERFACE_ENTRY2(IDispatch, IChannelCollection)
    END_COM_MAP()

    // IChannelCollection
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override;
    // A name (exact match) or a position counted from 1; DISP_E_BADINDEX
    // when there is no such channel.
    HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IFdtChannel** channel) override;

    // IChannelDictionaryAdmin
    // The channel must answer IFdtChannel (E_NOINTERFACE otherwise); a name
    // that is taken already is refused with E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE Add(BSTR name, IUnknown* channel) override;
    HRESULT STDMETHODCALLTYPE RemoveAll() override;

private:
    struct Entry {
        std::wstring name;
        CComPtr<IFdtChannel> channel;
    };

    std::mutex m_lock;
    std::vector<Entry> m_entries;
};
