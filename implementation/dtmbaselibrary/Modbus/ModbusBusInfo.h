// The Modbus address of a device in the BusInformation element of its
// parameter document: a slave on a serial line (mb:ModbusSerial) or a device
// reached over TCP (mb:ModbusTCP), in a user-defined bus element that carries
// its own inline schema. The device DTM keeps one for its sensor.
#pragma once

#include "BusInformation.h"

class CModbusBusInfo : public CBusInformation {
public:
    enum ConnectionType : LONG {
        ConnectionTcp = 0,
        ConnectionSerial = 1,
    };
    static constexpr USHORT kDefaultTcpPort = 502;
    static constexpr BYTE kDefaultSlaveAddress = 255;

    // Serial, slave address 255, port 502, no TCP address; modified.
    CModbusBusInfo();
    ~CModbusBusInfo() override;

    // Reads the address into new values and takes them only when the whole
    // element was read: a failure leaves the object as it was; values that
    // differ from the ones held mark it modified. Without
    // UserDefinedBus the address becomes the default one (the connection
    // type stays). Failures: 558 missing required attribute, 550 a number
    // out of range or not decimal, 526 neither Modbus element, the loader's
    // 526 for a text that is not XML.
    void Parse(const _bstr_t& text) override;
    // The element with the inline schema; the TCP address is escaped.
    _bstr_t BuildXML() override;
    // Same connection type and slave address, and for TCP the same address
    // text; the port is not compared. Another model: false (logged).
    bool IsEqual(CBusInformation& other) override;
    // Everything, the TCP port and the modified flag included.
    CBusInformation* Clone() override;
    IXMLDOMNodePtr GetClonedNode() override;

    BYTE GetSlaveAddress() const { return m_slaveAddress; }
    // Marks the object modified.
    void SetSlaveAddress(BYTE address);
    LONG GetConnectionType() const { return m_connectionType; }
    // Marks the object modified.
    void SetConnectionType(LONG type);
    USHORT GetTcpPort() const { return m_tcpPort; }
    _bstr_t GetTcpAddress() const { return m_tcpAddress; }

private:
    _bstr_t m_tcpAddress;
    USHORT m_tcpPort;
    BYTE m_slaveAddress;
    LONG m_connectionType;
};
