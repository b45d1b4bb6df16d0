/*
 * Carries one Modbus register request from its XML document to the link and turns the outcome into
 * a response document. Initialize must run first: it stores the service, the start address and the
 * quantity or register values that DoExecute works from. DoExecute checks the ranges, calls the
 * link and hands SetResponse either the service's answer or an error document. An empty response
 * string means "not answered yet" throughout, and the later steps depend on that.
 */
#include "TransactionJob.h"

#include "CommandResult.h"
#include "CommunicationErrorXml.h"
#include "ConnectJob.h"
#include "Conversions.h"
#include "Modbus/ModbusXMLBuilder.h"
#include "Modbus/ModbusXMLExtractor.h"

#include <memory>

namespace {
const int kDtmSpecific = 9;
const ULONG kWordLimit = 0xFFFF;
// The namespace of this one document is spelled as the requesters know it.
const wchar_t* const kTransactionErrorNamespace = L"x-schema:FdtModbusCommunicationSchema.xml";
} // namespace

CTransactionJob::CTransactionJob(IJobEnvironment* environment)
    : CJobTransactionBase(environment), m_communicationReference(L""), m_service(kOther), m_link(nullptr), m_startAddress(0),
      m_quantity(0), m_registerValues(L"")
{
}

CTransactionJob::~CTransactionJob() = default;

_bstr_t CTransactionJob::TransactionError(const _bstr_t& errorCode, const _bstr_t& descriptor)
{
    return BuildCommunicationErrorXml(kDtmSpecific, L"", errorCode, descriptor, kTransactionErrorNamespace);
}

void CTransactionJob::Initialize(const _bstr_t& invokeId, const _bstr_t& request, IModbusDriver* link)
{
    CModbusXMLExtractor extractor;
    extractor.LoadXML(request);
    m_communicationReference = extractor.GetCommunicationReference();
    m_link = link;
    // The base gets the communication reference, not the whole request, so the document has to be
    // loaded before this call.
    InitializeBase(invokeId, m_communicationReference);
    if (extractor.Contains(L"//FDT/ReadHoldingRegistersReq")) {
        m_service = kReadHoldingRegisters;
        m_startAddress = extractor.GetStartAddress();
        m_quantity = extractor.GetQuantity();
    } else if (extractor.Contains(L"//FDT/ReadInputRegistersReq")) {
        m_service = kReadInputRegisters;
        m_startAddress = extractor.GetStartAddress();
        m_quantity = extractor.GetQuantity();
    } else if (extractor.Contains(L"//FDT/WriteMultipleRegistersReq")) {
        m_service = kWriteMultipleRegisters;
        m_startAddress = extractor.GetOutputAddress();
        // No quantity is taken from a write request; DoExecute derives it from the length of these
        // values.
        m_registerValues = extractor.GetRegisterValues();
    } else {
        // An unknown service is not refused here; DoExecute answers it with an error document.
        m_service = kOther;
    }
}

void CTransactionJob::DoExecute(IConnection* connection)
{
    _bstr_t response(L"");
    CommandResult result;
    if (m_link) {
        // The bus address belongs to the connection, not to the request, so `connection` must be
        // valid whenever there is a link.
        LONG busAddress = CConversions::to_long(connection->GetProperty(CConnectJob::kBusAddress));
        CModbusXMLBuilder builder;
        bool transfer = m_service == kReadHoldingRegisters || m_service == kReadInputRegisters || m_service == kWriteMultipleRegisters;
        if (m_service == kReadHoldingRegisters || m_service == kReadInputRegisters) {
            // Checked before the casts below, which would silently cut the values: start address
            // 65536 would become 0, and bus address 256 would become 0.
            if (m_startAddress > kWordLimit || m_quantity > kWordLimit || busAddress < 0 || busAddress > 0xFF) {
                response = TransactionError(L"99", CommandResult::Translate(L"TransactionJobDoExecute03"));
            } else {
                // Two bytes per register, so 10 registers take 20 bytes. The check above keeps the
                // size at 131070 bytes or less.
                CBinaryData registers(2 * m_quantity);
                const bool holding = m_service == kReadHoldingRegisters;
                result = m_link->Read(holding ? 3 : 4, static_cast<BYTE>(busAddress), static_cast<WORD>(m_startAddress),
                                      static_cast<WORD>(m_quantity), registers);
                // On failure the response stays empty, which lets the common step below report the
                // link's code and text.
                if (result.code == 0) {
                    _bstr_t values = CConversions::to_hex_string(registers.GetData(), registers.GetLength());
                    response = holding ? builder.BuildReadHoldingRegistersResponse(m_communicationReference, values)
                                       : builder.BuildReadInputRegistersResponse(m_communicationReference, values);
                }
            }
        } else if (m_service == kWriteMultipleRegisters) {
            DWORD count = 0;
            // The converted array is owned here and freed on leaving the branch; `count` receives
            // its length in bytes.
            std::unique_ptr<BYTE[]> bytes(CConversions::to_byte_array(m_registerValues, count, false));
            // Bytes to registers: 6 bytes make a quantity of 3, which is then held to the same
            // limit as in a read.
            m_quantity = count / 2;
            if (m_startAddress > kWordLimit || m_quantity > kWordLimit || busAddress < 0 || busAddress > 0xFF) {
                response = TransactionError(L"99", CommandResult::Translate(L"TransactionJobDoExecute03"));
            } else {
                CBinaryData registers(bytes.get(), count);
                result = m_link->Write(16, static_cast<BYTE>(busAddress), static_cast<WORD>(m_startAddress), static_cast<WORD>(m_quantity),
                                       registers);
                if (result.code == 0)
                    response = builder.BuildWriteResponse(m_communicationReference);
            }
        } else {
            response = TransactionError(L"99", CommandResult::Translate(L"TransactionJobDoExecute01"));
        }
        // Only failures of the link get here: a range error has already filled the response and
        // must not be overwritten.
        if (transfer && response.length() == 0 && result.code != 0)
            response = TransactionError(CConversions::from_long(result.code), result.text);
    }
    // Last resort for a response that is still empty, as when the job was given no link, so that
    // the requester gets an error document instead of an empty string.
    if (response.length() == 0)
        response = TransactionError(L"99", CommandResult::Translate(L"TransactionJobDoExecute02"));
    SetResponse(response);
}
