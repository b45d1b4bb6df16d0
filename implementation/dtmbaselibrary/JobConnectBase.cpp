/*
 * Carries a connect request from its connection object to the answer sent to the requester.
 * InitializeBase creates the connection, Execute lets the concrete job fill in the parent version
 * and call SetResponse, and SendResponse later reports the stored result to the sink. An exception
 * from DoExecute becomes a failure document and takes the same path.
 */
#include "JobConnectBase.h"

#include "FdtCommonNamespaceManager.h"
#include "Conversions.h"
#include "XMLLoader.h"
#include "XMLUtilities.h"

namespace {
// The parent's FDT version, sent beside the connect response.
const wchar_t* const kConnectResponseTemplate =
    L"<?xml version='1.0'?>"
    L"<FDT xmlns='x-schema:FDTConnectResponseSchema.xml' xmlns:dtmInfo='x-schema:DTMInformationSchema.xml' "
    L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>"
    L"\t<ParentVersion>\t\t<dtmInfo:FDTVersion major='0' minor='0' release='0' build='0'/>\t</ParentVersion>"
    L"</FDT>";

_bstr_t ConnectResponse(const SchemaVersion& version)
{
    IXMLDOMDocument2Ptr document =
        CXMLLoader::GetInstance()->LoadFromString(kConnectResponseTemplate, false, CFdtCommonNamespaceManager::Instance());
    const std::pair<const wchar_t*, LONG> parts[] = {
        {L"major", version.major}, {L"minor", version.minor}, {L"release", version.release}, {L"build", version.build}};
    for (const auto& [name, value] : parts)
        CXMLUtilities::SetAttributeValue(document, L"//dtmInfo:FDTVersion", name, CConversions::from_ulong(static_cast<ULONG>(value)));
    return document->Getxml();
}
} // namespace

CJobConnectBase::CJobConnectBase(IJobEnvironment* environment)
    : CCommonJobBase(environment), m_invokeId(L""), m_connection(nullptr), m_success(false), m_response(L""), m_initialized(false),
      m_finished(false)
{
}

CJobConnectBase::~CJobConnectBase() { ResetBase(); }

// Clears the pointer after the release, so a later call or the destructor does not release twice.
void CJobConnectBase::ResetBase()
{
    if (m_connection) {
        m_connection->Release();
        m_connection = nullptr;
    }
    m_invokeId = L"";
}

CConnection* CJobConnectBase::CreateConnection(IFdtCommunicationEvents* sink)
{
    CConnection* connection = new CConnection();
    try {
        connection->Initialize(sink);
    } catch (...) {
        // Drops the only reference to the half-initialised connection before the original
        // exception goes on.
        connection->Release();
        throw;
    }
    return connection;
}

void CJobConnectBase::InitializeBase(const _bstr_t& invokeId, IFdtCommunicationEvents* sink)
{
    // A repeated initialisation first lets go of the earlier connection.
    ResetBase();
    if (invokeId.length() == 0 || !sink)
        throw CBaseException(ZEL_LOCATION(), 551, L"");
    m_invokeId = invokeId;
    m_connection = CreateConnection(sink);
    m_initialized = true;
}

void CJobConnectBase::SetResponse(bool success, const _bstr_t& document)
{
    m_response = document;
    // Listing comes before m_success is set: if AddConnection throws inside DoExecute, Execute can
    // still answer with a failure.
    if (success)
        GetEnvironment()->GetConnectionList()->AddConnection(m_connection);
    m_success = success;
    // exchange returns the previous value, so only the first call passes the job on. The response
    // is stored by then.
    if (!m_finished.exchange(true))
        GetEnvironment()->JobFinished(this);
}

void CJobConnectBase::Execute()
{
    CBaseException error;
    try {
        DoExecute(m_parentVersion);
        return;
    } catch (...) {
        error = ConvertCaughtException(ZEL_LOCATION());
    }
    SetResponse(false, FailureResponse(error));
}

void CJobConnectBase::SendResponse()
{
    if (!m_connection)
        return;
    try {
        CComPtr<IFdtCommunicationEvents> sink = m_connection->GetEventSink();
        if (sink) {
            CComPtr<IFdtCommunicationEvents2> sink2;
            sink->QueryInterface(uuidof<IFdtCommunicationEvents2>(), reinterpret_cast<void**>(&sink2.p));
            HRESULT hr;
            // sink2 stays null when the requester lacks the newer interface; it then gets the
            // plain response, as it does when the parent version is not above the default one.
            if (sink2 && m_parentVersion.Compare(SchemaVersion()) > 0) {
                _bstr_t parent = ConnectResponse(m_parentVersion);
                hr = sink2->OnConnectResponse2(m_invokeId, parent, m_response);
            } else {
                hr = sink->OnConnectResponse(m_invokeId, m_response);
            }
            if (FAILED(hr))
                _com_issue_error(hr);
        }
    } catch (...) {
        LogError(ConvertCaughtException(ZEL_LOCATION()));
    }
    // Reached even if the sink's callback failed, which is only logged; a successful connection is
    // still optimised, after the response attempt.
    if (!m_success)
        return;
    try {
        m_connection->Optimize();
    } catch (...) {
        LogError(ConvertCaughtException(ZEL_LOCATION()));
    }
}

void CJobConnectBase::IsOfConnection(const _bstr_t&, bool&) {}
