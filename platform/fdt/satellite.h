// The framework's shared dual interfaces and its channel dictionary. On
// Windows a satellite server outside the DTMs declares them; here they are
// ours, and so are all their identifiers, generated once and never to
// change.
//
// Dual interfaces, first own method in slot 7 (see fdtdtm.h). Method
// positions are fixed, except the order of IChannelCollection's two, which
// is ours.
#pragma once

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IFdtChannel;
struct IDtmActiveXControl;

// The satellite's type library (version 1.0) and its module file, which a
// DTM registers itself when the channel dictionary cannot be created.
DEFINE_GUID_CONST(LIBID_VANTRELSATELLITE_01Lib, "90E0553B-4885-477C-8EE7-84552EB7216D");

// The channel dictionary: the collection in which a DTM keeps its channels.
DEFINE_GUID_CONST(CLSID_ChannelDictionary, "F7A009BA-69ED-4B35-B042-807B24048C47");

namespace platform {
inline constexpr WORD kSatelliteLibraryMajorVersion = 1;
inline constexpr WORD kSatelliteLibraryMinorVersion = 0;
inline constexpr const wchar_t* kSatelliteModuleName = L"VantrelSatellite_01.dll";
inline constexpr const wchar_t* kChannelDictionaryProgId = L"VantrelSatellite_01.ChannelDictionary.1";
inline constexpr const wchar_t* kChannelDictionaryVersionIndependentProgId = L"VantrelSatellite_01.ChannelDictionary";
} // namespace platform

// What a DTM offers its own user-interface controls.
struct IDTMBaseServices : IDispatch {
    // The control asks to be closed; invokeId is the close key it registered
    // under.
    virtual HRESULT STDMETHODCALLTYPE CloseRequest(BSTR invokeId) = 0;
    // A text key in the DTM's current language; a key without text comes
    // back as "##" followed by the key.
    virtual HRESULT STDMETHODCALLTYPE TranslateText(BSTR key, BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockDataSet(VARIANT_BOOL* locked) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockDataSet(VARIANT_BOOL* unlocked) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVersionInfo(BSTR* versionInfo) = 0;
    // dtmInfo: one DTMInfo element with the DTM's state as attributes.
    virtual HRESULT STDMETHODCALLTYPE GetDTMInfo(BSTR* dtmInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItem(BSTR itemId, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetItem(BSTR itemId, VARIANT value, VARIANT_BOOL* accepted) = 0;
    // identity: the name notifications are addressed to (the controls pass
    // their ProgID); closeKey: the key to unregister and close with (the
    // controls pass the system tag). result tells whether a requested
    // data-set lock is held; the control stays registered either way.
    virtual HRESULT STDMETHODCALLTYPE RegisterActiveXControl(BSTR identity, BSTR closeKey, IDtmActiveXControl* control,
                                                             VARIANT_BOOL lockDataSet, VARIANT_BOOL* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterActiveXControl(BSTR closeKey, VARIANT_BOOL unlockDataSet, VARIANT_BOOL* result) = 0;
};
DEFINE_INTERFACE_ID(IDTMBaseServices, "D1C8E8EE-931D-43A5-AFFB-49AEADCDEB2A");

// Served by a user-interface control: the DTM's notifications. kind says
// what data (a VARIANT holding a BSTR) is.
struct IUpdateUI : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Update(LONG kind, VARIANT data) = 0;
};
DEFINE_INTERFACE_ID(IUpdateUI, "932268B8-313A-40A1-A785-83DACF930303");

// How a DTM configures a channel of its own; the frame sees only the FDT
// interfaces of the channel.
struct IChannelConfiguration : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetParameterXML(BSTR parameterXml) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameterXML(BSTR* parameterXml) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsChannelProtected(VARIANT_BOOL* isProtected) = 0;
    // channelMode: a set of FdtChannelMode bits (fdttypes.h).
    virtual HRESULT STDMETHODCALLTYPE GetChannelMode(LONG* channelMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelId(BSTR* channelId) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannelId(BSTR channelId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelTag(BSTR* tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetChannelTag(BSTR tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSupportedProtocolsXML(BSTR* supportedProtocols) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddSupportedProtocol(BSTR protocolId, BSTR busCategoryName) = 0;
    // Two methods without behaviour that keep their slots; they answer
    // E_NOTIMPL.
    virtual HRESULT STDMETHODCALLTYPE Reserved1(LONG value1, LONG value2, LONG value3, LONG value4, LONG value5) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reserved2(LONG value1, LONG value2) = 0;
};
DEFINE_INTERFACE_ID(IChannelConfiguration, "48DBB390-CE5C-480B-B873-CFE13CB82D80");

// The DTMs linked below a communication DTM. index counts from 0.
struct ILinkedDTMList : IDispatch {
    // selection is handed to the frame's topology unchanged; busCategory
    // (a GUID text) says which bus information the entries carry.
    virtual HRESULT STDMETHODCALLTYPE Refresh(BSTR selection, BSTR busCategory) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTag(LONG index, BSTR* tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetName(LONG index, BSTR* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBusInformation(LONG index, BSTR* busInformation) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBusInformation(LONG index, BSTR busInformation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) = 0;
};
DEFINE_INTERFACE_ID(ILinkedDTMList, "ECA5647B-E9CC-427D-9895-D9AC8FA5259E");

// The channel dictionary as a collection: Count and Item are properties
// (Item is the default one).
struct IChannelCollection : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* count) = 0;
    // index: the channel's name (VT_BSTR) or its position, counted from 1.
    virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT index, IFdtChannel** channel) = 0;
};
DEFINE_INTERFACE_ID(IChannelCollection, "F3BB2826-DEAB-4B7B-AF95-59EC3AAEA39D");

// Filling the channel dictionary. RemoveAll must stay right after Add.
struct IChannelDictionaryAdmin : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE Add(BSTR name, IUnknown* channel) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAll() = 0;
};
DEFINE_INTERFACE_ID(IChannelDictionaryAdmin, "0A749CE1-1235-4B4C-B81E-19979E7E98FA");
