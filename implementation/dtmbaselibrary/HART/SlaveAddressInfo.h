// The HART address of a device in the BusInformation element of its
// parameter document: the SlaveAddress element with the slave address and
// the optional FDT read and write access texts.
#pragma once

#include "BusInformation.h"

class CSlaveAddressInfo : public CBusInformation {
public:
    // All texts empty; modified.
    CSlaveAddressInfo();
    ~CSlaveAddressInfo() override;

    // Reads into new values and takes them only when the whole element was
    // read (a failure leaves the object as it was); without a SlaveAddress
    // element the texts become empty. The slave address must be an
    // unsigned decimal number.
    void Parse(const _bstr_t& text) override;
    _bstr_t BuildXML() override;
    // The same slave-address text; the access texts are not compared.
    bool IsEqual(CBusInformation& other) override;
    // The three texts; the copy is modified.
    CBusInformation* Clone() override;
    IXMLDOMNodePtr GetClonedNode() override;

    _bstr_t GetSlaveAddress() const { return m_slaveAddress; }
    _bstr_t GetReadAccess() const { return m_readAccess; }
    _bstr_t GetWriteAccess() const { return m_writeAccess; }

private:
    _bstr_t m_slaveAddress;
    _bstr_t m_readAccess;
    _bstr_t m_writeAccess;
};
