/*
 * Plays a DTM whose decisions are scripted: most hooks first append their name and main argument
 * to one call string, then take their result from the answers stored by hook name. Without a
 * stored answer a scripted hook accepts. The tag is the only parameter: it is written into
 * parameter documents, taken from accepted ones, and registered for persistence at the first
 * initialisation.
 */
#include "TestDTMCoreImpl.h"

#include "DTMInformationDocumentImpl.h"
#include "DTMParameterDocumentImpl.h"
#include "DeviceType.h"
#include "PersistenceManager.h"
#include "TestDtm.h"

#include "platform/fdt/fdt.h"

CTestDTMCoreImpl::CTestDTMCoreImpl() : m_registered(false) { m_tag.SetValue(L"TestDtm"); }

CTestDTMCoreImpl::~CTestDTMCoreImpl() = default;

LONG CTestDTMCoreImpl::Answer(const wchar_t* hook, LONG otherwise) const
{
    // Uses find because operator[] would insert a 0 for an unscripted hook, and 0 means refusal.
    auto it = m_answers.find(hook);
    return it == m_answers.end() ? otherwise : it->second;
}

void CTestDTMCoreImpl::CallbackSetLanguage(const _bstr_t& language) { Record(L"SetLanguage " + language.str()); }

bool CTestDTMCoreImpl::CallbackAcceptDeviceType(CDeviceType& deviceType)
{
    Record(L"AcceptDeviceType " + deviceType.GetVerInfo_Name().str());
    return Answer(L"AcceptDeviceType", 1) == 1;
}

void CTestDTMCoreImpl::CallbackGetInformation(CDTMInformationDocumentImpl& document)
{
    Record(L"GetInformation");
    document.LoadTemplate(L"<?xml version='1.0'?><FDT xmlns='x-schema:DTMInformationSchema.xml' "
                          L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmInfo><FDTVersion/>"
                          L"<fdt:VersionInformation name='' vendor='' version='' date=''/><DtmDeviceTypes/></DtmInfo></FDT>");
    // The template leaves the version attributes empty and the device type list bare, so it has to
    // be loaded before these calls fill them in.
    document.SetFdtVersion(1, 2, 0, 0);
    document.SetVersionInformation(L"Test DTM", L"Test", L"1.0", L"2020-01-01");
    CDeviceType known(kTestDeviceType, this);
    document.AddDeviceType(&known);
}

GUID CTestDTMCoreImpl::CallbackGetClassID() { return CLSID_ZelTestDtm; }

void CTestDTMCoreImpl::CallbackConfigureLogger() { Record(L"ConfigureLogger"); }

void CTestDTMCoreImpl::CallbackInitialize(CDeviceType& deviceType)
{
    Record(L"Initialize " + deviceType.GetVerInfo_Name().str());
    // The flag is not reset, so initialising again does not add the same tag object a second time.
    if (!m_registered) {
        GetPersistenceManager()->AddPersistentObject(&m_tag);
        m_registered = true;
    }
}

_bstr_t CTestDTMCoreImpl::CallbackGetTag() { return m_tag.GetValue(); }

bool CTestDTMCoreImpl::CallbackPrepareComm()
{
    Record(L"PrepareComm");
    return GetCommunication() != nullptr;
}

bool CTestDTMCoreImpl::CallbackShutdown(bool& completesLater)
{
    Record(L"Shutdown");
    // Unscripted, the answer is 1: true is returned and completesLater is false. With 2 both are
    // true, and with 0 both are false.
    const LONG answer = Answer(L"Shutdown", 1);
    completesLater = answer == 2;
    return answer != 0;
}

bool CTestDTMCoreImpl::CallbackExecuteFunction(LONG functionId, const _bstr_t& invokeId, _bstr_t&, bool& flag)
{
    Record(L"ExecuteFunction " + std::to_wstring(functionId) + L" " + invokeId.str());
    // No function is ever carried out; the call is only recorded, and the text argument is left
    // untouched.
    flag = false;
    return false;
}

void CTestDTMCoreImpl::CallbackWriteParameters(CDTMParameterDocumentImpl& document) { document.SetTag(m_tag.GetValue()); }

// Takes the tag of an accepted document.
bool CTestDTMCoreImpl::CallbackReadParameters(CDTMParameterDocumentImpl& document)
{
    Record(L"ReadParameters " + document.GetTag().str());
    // A refusal returns before the tag is taken, so the old tag survives, although the call is
    // already on record.
    if (Answer(L"ReadParameters", 1) != 1)
        return false;
    m_tag.SetValue(document.GetTag());
    return true;
}
