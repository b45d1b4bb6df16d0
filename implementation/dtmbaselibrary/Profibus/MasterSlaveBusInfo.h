// The PROFIBUS address of a device in the BusInformation element of its
// parameter document: the MasterSlaveBus element with the bus address, the
// master configuration part and the optional FDT read and write access
// texts.
#pragma once

#include "BusInformation.h"

class CMasterSlaveBusInfo : public CBusInformation {
public:
    // All texts empty; modified.
    CMasterSlaveBusInfo();
    ~CMasterSlaveBusInfo() override;

    // Reads into new values and takes them only when the whole element was
    // read (a failure leaves the object as it was). A BusInformation element
    // without MasterSlaveBus fails (558). The bus address is kept as the
    // decimal text of its number ("007" becomes "7").
    void Parse(const _bstr_t& text) override;
    _bstr_t BuildXML() override;
    // The same bus address (as a number) and the same configuration part;
    // a bus address that is no number from 0 to 255 compares unequal.
    bool IsEqual(CBusInformation& other) override;
    // The four texts; the copy is modified.
    CBusInformation* Clone() override;
    IXMLDOMNodePtr GetClonedNode() override;

    // The bus address as a number from 0 to 255; otherwise CBaseException.
    BYTE GetBusAddress() const;
    _bstr_t GetBusAddressText() const { return m_busAddress; }
    _bstr_t GetMasterConfigurationPart() const { return m_masterConfigurationPart; }
    _bstr_t GetReadAccess() const { return m_readAccess; }
    _bstr_t GetWriteAccess() const { return m_writeAccess; }

private:
    _bstr_t m_busAddress;
    _bstr_t m_masterConfigurationPart;
    _bstr_t m_readAccess;
    _bstr_t m_writeAccess;
};
