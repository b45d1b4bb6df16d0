/*
 * Carries register reads and writes to the Modbus client and works out which sensor answers.
 * ReadRegisters and WriteRegisters keep ApplyBook informed, and a write of values it knows to be
 * held is dropped. VerifySensor opens the connection if needed, compares part number and operator
 * level with the core's sensor identity, and reads the remaining data again only when one of them
 * changed or unit names are incomplete. It works on a copy and commits it under the identity lock
 * before the new identification goes out. A failure while reading ends in the no-sensor identity,
 * not in an exception.
 */
#include "ModbusHandler.h"

#include "ApplyBook.h"
#include "AutoLock.h"
#include "BaseException.h"
#include "FileUtilities.h"
#include "GUISensorData.h"
#include "IDeviceCore.h"
#include "LanguageSupport.h"
#include "ModbusHelper.h"
#include "StringUtilities.h"

#include "platform/base/fieldline.h"

#include <cwctype>
#include <list>
#include <string>

namespace {


// Sensors this DTM supports, and the identification numbers below which a
// type of a generation is too old.
const wchar_t* const kSupportedTypes[] = {L"YVK", L"QJT", L"ZUB", L"WFQ", L"JKV", L"XUJ", L"VQY"};
const struct {
    const wchar_t* type;
    const wchar_t* generation;
    ULONG lowest;
} kLowestNumbers[] = {
    {L"YVK", L"M", 38}, {L"QJT", L"M", 12}, {L"ZUB", L"M", 10}, {L"WFQ", L"M", 13},
    {L"JKV", L"M", 10}, {L"XUJ", L"M", 13}, {L"YVK", L"H", 1},  {L"VQY", L"H", 1},
};

bool IsSupported(const SensorIdentity& identity)
{
    bool known = false;
    for (const wchar_t* type : kSupportedTypes)
        known = known || identity.typeCode == type;
    if (!known)
        return false;
    // The bound is inclusive and needs a row for both type and generation: YVK with M and 38
    // passes, 37 does not. A pair without a row, such as QJT with H, has no lower bound.
    for (const auto& limit : kLowestNumbers)
        if (identity.typeCode == limit.type && identity.generation == limit.generation && identity.identificationNumber < limit.lowest)
            return false;
    return true;
}

// Red for bits 1 and 4, yellow for bits 0, 3 and 2, else green.
const wchar_t* StatusPicture(ULONG statusWord)
{
    // Red is tested first, so a word with bits of both groups, such as 0x3, gives red. Bits above
    // 4 have no influence on the picture.
    if (statusWord & (0x2 | 0x10))
        return L"TalvorenRed.bmp";
    if (statusWord & (0x1 | 0x8 | 0x4))
        return L"TalvorenYellow.bmp";
    return L"TalvorenGreen.bmp";
}

// Key "01" looks up "ModbusHandlerVerifySensor01"; NotifyIdentification takes its text "11" from
// the same group.
_bstr_t T(const wchar_t* key) { return TranslateText(_bstr_t(L"ModbusHandlerVerifySensor") + _bstr_t(key)); }

} // namespace

// The core must not be null, as it is dereferenced here, and it must outlive the handler, which
// holds plain pointers to it and to its Modbus client and releases neither.
ModbusHandler::ModbusHandler(IRegisterAccessCore* core)
    : m_core(core), m_deviceCore(nullptr), m_access(&core->GetModbusAccess()), m_systemTag(core->GetDtmSystemTag())
{
}

// The cast picks the other constructor; without it this one would delegate to itself. A delegating
// constructor can initialize nothing else, so m_deviceCore is set in the body.
ModbusHandler::ModbusHandler(IDeviceCore* core) : ModbusHandler(static_cast<IRegisterAccessCore*>(core)) { m_deviceCore = core; }

ModbusHandler::~ModbusHandler() = default;

void ModbusHandler::Connect()
{
    if (m_core->GetDeviceTypeIndex() == IRegisterAccessCore::kBluetoothSensor)
        return;
    // An open connection is left as it is, so a repeated call does not open the client twice.
    if (m_access->IsConnected())
        return;
    m_access->Connect(m_systemTag, m_core->GetDeviceTypeIndex(), m_core->GetTcpAddress(), m_core->GetTcpPort(), m_core->GetSlaveAddress());
}

void ModbusHandler::Disconnect()
{
    if (m_core->GetDeviceTypeIndex() == IRegisterAccessCore::kBluetoothSensor)
        return;
    if (m_access->IsConnected())
        m_access->Disconnect();
}

ModbusData ModbusHandler::ReadRegisters(int registerNumber, int count)
{
    _bstr_t values = m_access->ReadHoldingRegisters(registerNumber - 1, count);
    ModbusData data;
    data.m_data.FromHexString(values, false);
    // ApplyBook gets the 1-based register number here, the same numbering that HeldAlready and
    // Wrote are given in WriteRegisters.
    ApplyBook::Read(registerNumber, data);
    return data;
}

void ModbusHandler::WriteRegisters(int registerNumber, ModbusData data)
{
    // A set asks the sensor for what it holds already: nothing to write.
    if (ApplyBook::HeldAlready(registerNumber, data))
        return;
    m_access->WriteMultipleRegisters(registerNumber - 1, data.m_data.ToHexString());
    // Reached only when the write did not throw, so a failed write is not recorded as written.
    ApplyBook::Wrote(registerNumber, data);
}

_bstr_t ModbusHandler::GetUnitText(ULONG unitMask)
{
    // Counting up from bit 0 makes the lowest set bit win: 0x6 gives the name of bit 1. The
    // unsigned constant keeps the shift to bit 31 well defined.
    for (int bit = 0; bit < 32; ++bit)
        if (unitMask & (1ul << bit))
            return m_core->GetUnitName(bit);
    return _bstr_t(L"");
}

_bstr_t ModbusHandler::OperatorMaskToLevel(ULONG accessMask)
{
    // The whole value is compared, not single bits: 0xC needs bits 2 and 3 and nothing else, so
    // 0x4 or 0x3C both give "U".
    switch (accessMask) {
    case 0xC:
        return _bstr_t(L"A");
    case 0x30:
        return _bstr_t(L"S");
    case 0xC0:
        return _bstr_t(L"D");
    case 0x300:
        return _bstr_t(L"H");
    default:
        return _bstr_t(L"U");
    }
}

IDeviceCore& ModbusHandler::DeviceCore()
{
    // m_deviceCore stays null in a handler built from a plain IRegisterAccessCore. VerifySensor
    // and LoadUnitTexts call this before any other work, so for such a handler they throw before a
    // register is read.
    if (!m_deviceCore)
        throw CBaseException(ZEL_LOCATION(), 528, L"");
    return *m_deviceCore;
}

void ModbusHandler::Notify(LONG kind, const _bstr_t& text) { m_core->NotifyUserInterfaces(kind, text); }

void ModbusHandler::NotifyIdentification(const std::vector<std::wstring>& fields, std::initializer_list<std::size_t> pictures)
{
    // Each index must lie within fields, since it is not checked. The notices for refused pictures
    // go out before the identification line itself.
    for (std::size_t at : pictures)
        if (const std::wstring refused = PictureRefusal(fields[at].c_str()); !refused.empty())
            Notify(IRegisterAccessCore::kFailureNotice, T(L"11") + _bstr_t(L": ") + _bstr_t(refused.c_str()));
    Notify(40, platform::JoinFields(fields));
}

_bstr_t ModbusHandler::ResourcePath(const _bstr_t& file)
{
    return CombinePath(CombinePath(DeviceCore().GetModuleFolder(), L"Resources"), file);
}

int ModbusHandler::VerifySensor(bool interactive)
{
    IDeviceCore& core = DeviceCore();
    // The sensor is worked out in a copy; the frame's thread sees the
    // identity only whole, before or after.
    SensorIdentity identity;
    {
        CAutoLock lock(core.GetSensorIdentityLock());
        identity = core.GetSensorIdentity();
    }
    // Captures by reference, so it stores the copy as it stands at the time of the call. Every way
    // out that returns a result commits once, before the final identification is sent.
    auto commit = [&core, &identity] {
        CAutoLock lock(core.GetSensorIdentityLock());
        core.GetSensorIdentity() = identity;
    };
    const _bstr_t previousPartNumber = identity.sensorInfo10;
    const _bstr_t previousLevel = identity.operatorLevel;
    // Noted before anything is opened, so that a connection the caller already had stays open at
    // the end.
    const bool wasConnected = m_access->IsConnected();
    bool connectedHere = false;
    bool changed = false;
    CBaseException failure;

    try {
        if (!wasConnected) {
            Connect();
            // Set only after Connect returned: if it throws, there is nothing to close. For the
            // Bluetooth sensor the flag is set too, but Disconnect does nothing there either.
            connectedHere = true;
        }

        // Eight registers of two bytes hold the 16 characters. The type is characters 0 to 2, the
        // generation is character 4, and the last two characters are the number; a text too short
        // for type or generation leaves that part empty.
        const std::wstring identification = ReadRegisters(1032, 8).GetString(16).str();
        identity.typeCode = identification.size() >= 3 ? identification.substr(0, 3) : std::wstring();
        identity.generation = identification.size() >= 5 ? identification.substr(4, 1) : std::wstring();
        // The length is tested first, as the digit tests index from the end of the text. The
        // exception lands in the catch below and takes the no-sensor path.
        if (identification.size() < 2 || !std::iswdigit(identification[identification.size() - 2]) ||
            !std::iswdigit(identification.back()))
            throw CBaseException(ZEL_LOCATION(), 555,
                                 _bstr_t(L"Unreadable identification text: ") + _bstr_t(identification));
        // Tens and units are taken from the digit characters: a text ending in "38" gives 3 * 10 +
        // 8 = 38.
        identity.identificationNumber = static_cast<ULONG>((identification[identification.size() - 2] - L'0') * 10 +
                                                           (identification.back() - L'0'));

        if (!IsSupported(identity)) {
            // This branch returns from inside the try and so bypasses the common Disconnect
            // further down. Closing comes before the message, so the connection is not held while
            // it is shown.
            if (connectedHere)
                Disconnect();
            identity.typeCode = L"";
            identity.identificationNumber = 0;
            commit();
            if (interactive)
                core.ShowUserMessage(IDeviceCore::kMessageExclamation, T(L"01"),
                                     T(L"02") + _bstr_t(L": ") + _bstr_t(identification) + _bstr_t(L".\n\n") + T(L"03"));
            NotifyIdentification({ResourcePath(GUISensorData::kUnknownSensorPicture).str()}, {0});
            return kNoSensor;
        }

        identity.sensorInfo10 = ReadRegisters(1360, 8).GetString(16);
        const bool partNumberChanged = identity.sensorInfo10 != previousPartNumber;
        if (partNumberChanged) {
            // Another sensor only where one was identified before: after a
            // verification that failed, the same sensor answers again.
            const _bstr_t& identified = identity.identifiedPartNumber;
            if (interactive && identified.length() != 0 && identified != identity.sensorInfo10)
                core.SignalError(T(L"04"));
            // An empty identification goes out at once; the full one follows only after the
            // remaining registers have been read.
            Notify(40, L"");
            changed = true;
        }

        identity.operatorLevel = OperatorMaskToLevel(static_cast<ULONG>(ReadRegisters(4288, 4).GetLong()));
        if (identity.operatorLevel != previousLevel) {
            // When the part number changed as well, the level is not reported, so one verification
            // signals at most one of the two errors.
            if (interactive && !partNumberChanged)
                core.SignalError(T(L"05"));
            Notify(40, L"");
            changed = true;
        }

        // For an unchanged sensor these values are kept from the earlier verification, which saves
        // the reads. The generation decides which register holds the calibration point mask.
        if (changed) {
            identity.interfaceWord = static_cast<ULONG>(ReadRegisters(4320, 2).GetLong());
            if (identity.generation == L"M")
                identity.calibrationPointMask = static_cast<ULONG>(ReadRegisters(5120, 2).GetLong());
            else if (identity.generation == L"H")
                identity.calibrationPointMask = static_cast<ULONG>(ReadRegisters(10256, 2).GetLong());
            identity.sensorInfo1 = ReadRegisters(1288, 8).GetString(16);
            identity.sensorInfo0 = ReadRegisters(1280, 8).GetString(16);
            identity.userSpace8 = ReadRegisters(1600, 8).GetString(16);
            identity.unitNamesWhole = ReadUnitTexts(identity.unitNames);
        } else if (!identity.unitNamesWhole) {
            // An earlier pass lost at least one unit name, so the names are tried again although
            // the sensor is the same. This alone does not make the result kSensorChanged.
            identity.unitNamesWhole = ReadUnitTexts(identity.unitNames);
        }

        ModbusData status = ReadRegisters(2090, 10);
        // The status word is the third value of the block. These two reads only move the cursor
        // past the long and the float before it.
        status.GetLong();
        status.GetFloat();
        identity.statusWord = static_cast<ULONG>(status.GetLong());
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }

    if (connectedHere) {
        try {
            Disconnect();
        } catch (...) {
            CBaseException error = ConvertCaughtException(ZEL_LOCATION());
            // The first failure is kept, since it tells why verification failed. A failing
            // Disconnect counts only when everything before it went well, and then it also leads
            // to kNoSensor.
            if (!failure.IsError())
                failure = error;
        }
    }

    if (failure.IsError()) {
        if (interactive) {
            try {
                core.ShowUserMessage(IDeviceCore::kMessageInformation, T(L"01"), T(L"06"));
            } catch (...) {
                // The user is told through the status line and the picture.
            }
        }
        identity.typeCode = L"";
        identity.generation = L"";
        // An empty part number makes the next successful verification see a change and read
        // everything again, even for the same sensor. identifiedPartNumber is left alone, so that
        // pass can still tell a returning sensor from another one.
        identity.sensorInfo10 = L"";
        identity.identificationNumber = 0;
        identity.operatorLevel = previousLevel;
        commit();
        NotifyIdentification({ResourcePath(L"NoSensor.bmp").str()}, {0});
        ModbusHelper().ProcessModbusError(m_core, failure);
        return kNoSensor;
    }
    // Set only after a complete verification; the "another sensor" check above compares with this
    // value.
    identity.identifiedPartNumber = identity.sensorInfo10;
    commit();

    // Picture and web page of the part number: "A-B-C" is looked up under
    // "A-B" and then under "A"; "A-B" and "A" under "A".
    GUISensorData catalogue;
    catalogue.LoadTemplateFromFile(ResourcePath(L"SensorList.xml"));
    std::list<_bstr_t> groups;
    CStringUtilities::Split(identity.sensorInfo10, groups, L"-");
    _bstr_t picture;
    _bstr_t hyperlink;
    const _bstr_t first = groups.empty() ? _bstr_t(L"") : groups.front();
    bool found = false;
    if (groups.size() > 2) {
        const _bstr_t firstTwo = first + _bstr_t(L"-") + *std::next(groups.begin());
        catalogue.getPictureFile(firstTwo, picture);
        catalogue.getHyperlink(firstTwo, hyperlink);
        found = picture != GUISensorData::kUnknownSensorPicture;
    }
    // Picture and link are both looked up again, so that they come from the same key.
    if (!found) {
        catalogue.getPictureFile(first, picture);
        catalogue.getHyperlink(first, hyperlink);
    }

    // The sensor's texts (a measuring point "Tank 1; Inlet") stay within
    // their fields.
    NotifyIdentification(
        {
            ResourcePath(picture).str(),
            hyperlink.str(),
            (T(L"07") + _bstr_t(L":  ") + identity.sensorInfo1 + _bstr_t(L"    ") + T(L"08") + _bstr_t(L":  ") + identity.sensorInfo0).str(),
            (T(L"10") + _bstr_t(L":  ") + identity.userSpace8).str(),
            (T(L"09") + _bstr_t(L":  ") + identity.operatorLevel).str(),
            ResourcePath(StatusPicture(identity.statusWord)).str(),
        },
        {0, 5});
    return changed ? kSensorChanged : kSameSensor;
}

void ModbusHandler::LoadUnitTexts()
{
    IDeviceCore& core = DeviceCore();
    TextList<32> names;
    // The 32 reads go into a local list without the lock; it is held only for the two assignments,
    // so other users of the identity do not wait for the sensor.
    const bool whole = ReadUnitTexts(names);
    CAutoLock lock(core.GetSensorIdentityLock());
    core.GetSensorIdentity().unitNames = names;
    core.GetSensorIdentity().unitNamesWhole = whole;
}

bool ModbusHandler::ReadUnitTexts(TextList<32>& names)
{
    bool whole = true;
    Notify(50, L"true");
    Notify(50, L"0");
    // Entry i takes four registers (eight characters) from 1920 + 4 * i, so the last one covers
    // 2044 to 2047. A failed entry does not stop the loop, and the progress sent runs from 3 to 96
    // in steps of 3.
    for (int i = 0; i < 32; ++i) {
        try {
            names[i] = ReadRegisters(1920 + 4 * i, 4).GetString(8);
        } catch (...) {
            // Heard beyond the status line, which a later pass overwrites:
            // the values of this unit would show without it.
            CBaseException failure = ConvertCaughtException(ZEL_LOCATION());
            ModbusHelper().ReportPass(m_core, failure);
            names[i] = L"";
            whole = false;
        }
        Notify(50, _bstr_t(std::to_wstring(3 * i + 3)));
    }
    Notify(50, L"false");
    return whole;
}
