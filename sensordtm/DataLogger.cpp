/*
 * Samples the sensor's channels on a timer, shows the values in the user interface and, while
 * recording, writes each sample as one tab-separated line of a trace file. SetTraceSettings stores
 * the settings and switches the state, which arms or deletes the timer and opens or closes the
 * file; a tick only calls the core, and GetSample runs ReadSensor for one whole pass. m_lock
 * guards settings, login, sample and file; it has to be recursive, because methods holding it call
 * others that take it again. The sensor identity has the core's own lock, which is taken inside
 * m_lock, not around it. m_headerPending makes the next pass log in again and read names and
 * units, and m_verifyPending makes it verify the sensor first after a failure.
 */
#include "DataLogger.h"

#include "AnalogOutputUnit.h"
#include "AutoLock.h"
#include "BaseException.h"
#include "Conversions.h"
#include "FileUtilities.h"
#include "LanguageSupport.h"
#include "Logger.h"
#include "ModbusHandler.h"
#include "ModbusHelper.h"
#include "RegisterAccess.h"
#include "StatusWarningErrorRecord.h"
#include "ValueTextConversions.h"
#include "ViewData.h"

#include "platform/base/sysinfo.h"

#include <array>
#include <cwchar>
#include <initializer_list>
#include <stdexcept>
#include <string>

// The three texts TraceSettings::state is compared with; SetDataLoggerState returns false for any
// other text and changes nothing.
const wchar_t* const DataLogger::kRunTrace = L"runTrace";
const wchar_t* const DataLogger::kRecordTrace = L"recordTrace";
const wchar_t* const DataLogger::kStopTrace = L"stopTrace";
// Goes into the title line of each trace file.
const wchar_t* const DataLogger::kDtmVersion = L"1.6.1";

namespace {

const _bstr_t kTab(L"\t");

// Builds a translation key with a number of at least two digits: "DataLoggerReadSensor" and 7 give
// "DataLoggerReadSensor07". %ls is used because plain %s in a wide format does not mean a wide
// string on every platform.
_bstr_t Key(const wchar_t* prefix, int number)
{
    wchar_t key[64];
    std::swprintf(key, 64, L"%ls%02d", prefix, number);
    return TranslateText(key);
}

_bstr_t StateText(int number) { return Key(L"DataLoggerSetDataLoggerState", number); }
_bstr_t SampleText(int number) { return Key(L"DataLoggerReadSensor", number); }

bool IsOneOf(const _bstr_t& text, std::initializer_list<const wchar_t*> values)
{
    for (const wchar_t* value : values)
        if (text == value)
            return true;
    return false;
}

// The set bits' texts of the words, bit by bit and within a bit word by
// word, separated by ", ".
std::wstring JoinSetBits(const std::array<StatusWord, 4>& words)
{
    // Example: with bits 0 and 2 set in the first word and bit 0 in the second, the order is first
    // word bit 0, second word bit 0, first word bit 2. The order of the words in the array
    // therefore decides only among equal bits.
    std::wstring text;
    bool first = true;
    for (int bit = 0; bit < 32; ++bit)
        for (const StatusWord& word : words)
            if (word.mask & (1ul << bit)) {
                if (!first)
                    text += L", ";
                text += word.texts[bit].str();
                first = false;
            }
    return text;
}

} // namespace

// The logger is a member of the core, so this runs while the core is still being built.
// CDTMCoreImpl declares its sensor identity before the logger, so the identity exists by the time
// it is asked for here.
DataLogger::DataLogger(IDeviceCore* core)
    : m_lastChannelStatus(0), m_fileOpen(false), m_headerPending(false), m_sampleRunning(false), m_core(core),
      m_sensorIdentity(core->GetSensorIdentity()), m_verifyPending(false), m_columnCount(0), m_samplesKept(0)
{
}

DataLogger::~DataLogger()
{
    // Waits for a tick that is running: it calls the core.
    m_timer.DeleteTimer();
    // Taken only after the timer is gone. CloseTraceFile and ForgetLogin do not lock themselves
    // and rely on the caller holding m_lock.
    CAutoLock lock(m_lock);
    ForgetLogin();
    CloseTraceFile();
}

TraceSettings DataLogger::GetTraceSettings()
{
    CAutoLock lock(m_lock);
    return m_traceSettings;
}

bool DataLogger::SetTraceSettings(TraceSettings settings, _bstr_t* failure)
{
    CAutoLock lock(m_lock);
    // Checks the interval before anything is stored: a bad one throws here and leaves the old
    // settings and the running trace as they were. For stopping, the interval does not matter and
    // is not looked at.
    if (settings.state == kRunTrace || settings.state == kRecordTrace)
        IntervalMilliseconds(settings.interval);
    m_traceSettings = settings;
    return SetDataLoggerState(settings.state, failure);
}

DWORD DataLogger::IntervalMilliseconds(const _bstr_t& interval)
{
    // An empty _bstr_t can convert to a null pointer, so the parser gets an empty literal instead.
    const UINT seconds = CConversions::to_uint(interval.length() ? static_cast<const wchar_t*>(interval) : L"", 10);
    // A period of 0 would tick once and never again; more than 4294967 s
    // does not fit the timer's 32-bit milliseconds.
    if (seconds < 1 || seconds > 0xFFFFFFFFu / 1000u)
        throw std::runtime_error("Value is out of range");
    // The largest interval accepted, 4294967 s, gives 4294967000 ms, which still fits into 32
    // bits; "60" gives 60000.
    return seconds * 1000u;
}

void DataLogger::ArmTimer(DWORD period)
{
    if (!m_timer.CreateTimer(m_core, &IDeviceCore::OnDataLoggerTimer, period))
        CLogger::GetInstance()->Log(1, L"DataLogger", ZEL_LOCATION(),
                                    L"The trace timer cannot be created", L"");
}

// Carries out a state but does not store it; the callers set m_traceSettings.state themselves. The
// failure text is filled only when a recording's file cannot be started. An unusable interval
// throws before the timer or the file is touched.
bool DataLogger::SetDataLoggerState(const _bstr_t& state, _bstr_t* failure)
{
    CAutoLock lock(m_lock);
    if (state == kRunTrace) {
        const DWORD period = IntervalMilliseconds(m_traceSettings.interval);
        m_headerPending = true;
        // Going from recording to a mere trace ends the recording; without an open file this does
        // nothing.
        CloseTraceFile();
        // A timer that has not ticked yet keeps its period.
        if (m_timer.GetTicks() >= 1)
            m_timer.DeleteTimer();
        ArmTimer(period);
        return true;
    }
    if (state == kRecordTrace) {
        const DWORD period = IntervalMilliseconds(m_traceSettings.interval);
        // Rebuilt so that a changed interval takes effect at once.
        m_timer.DeleteTimer();
        // The timer runs before the file is opened. If opening fails, sampling goes on, and
        // ReadSensor writes no line because m_fileOpen is still false.
        ArmTimer(period);
        if (m_fileOpen)
            return true;
        // A new file needs its own name and unit lines, even if the trace already knows them. A
        // recording that is already open returned above and keeps its header.
        m_headerPending = true;
        ModbusHandler modbus(m_core);
        return OpenTraceFile(modbus, failure);
    }
    if (state == kStopTrace) {
        // DeleteTimer waits for a running tick while m_lock is held here, so the tick must not
        // need m_lock itself. It only has the core queue a sample; a tick that sampled directly
        // could deadlock.
        m_timer.DeleteTimer();
        CloseTraceFile();
        ForgetLogin();
        return true;
    }
    return false;
}

// Returns true only with a file that already holds its two title lines. The caller holds m_lock.
bool DataLogger::OpenTraceFile(ModbusHandler& modbus, _bstr_t* failure)
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[40];
    std::swprintf(stamp, 40, L"%04d-%02d-%02d_%02dh%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);

    // The channel's name and the measuring point name the file.
    _bstr_t channelName;
    _bstr_t measuringPoint;
    try {
        channelName = modbus.ReadRegisters(2080, 8).GetString(16);
        measuringPoint = modbus.ReadRegisters(1600, 8).GetString(16);
    } catch (...) {
        // Both names are replaced even if only the second read failed, so a sensor that does not
        // answer does not keep the recording from starting.
        channelName = StateText(1);
        measuringPoint = StateText(2);
    }
    channelName = FileHandler::CleanFileNamePart(channelName);
    // From here on the cleaned text is used, also in the title line inside the file, not only in
    // its name.
    measuringPoint = FileHandler::CleanFileNamePart(measuringPoint);

    const _bstr_t baseName = _bstr_t(L"Trace_") + _bstr_t(stamp) + _bstr_t(L"_") + channelName + _bstr_t(L"_") + measuringPoint;
    // A second recording within the same minute gets a name of its own
    // ("_2" to "_999"): a file of the name, whoever made it, is never
    // emptied or replaced. The file is created new, so one put there after
    // the look only moves the recording on to the next name.
    auto nameOf = [&](int copy) {
        return copy == 1 ? baseName + _bstr_t(L".txt") : baseName + _bstr_t(L"_") + _bstr_t(std::to_wstring(copy)) + _bstr_t(L".txt");
    };
    constexpr int kNames = 999;
    int copy = 1;
    bool opened = false;
    // If the first two names exist, copy reaches 3 and "_3" is tried. After a success copy is
    // already one further, so it is read again only when nothing was opened: then it is either the
    // name that failed, or 1000 when all 999 were taken.
    for (; copy <= kNames && !opened; ++copy) {
        if (FileExists(CombinePath(m_traceSettings.folder, nameOf(copy))))
            continue;
        opened = m_traceFile.OpenFile(m_traceSettings.folder, nameOf(copy));
        // Only an existing file is worth another name. Any other error, such as a missing folder,
        // would meet the next names as well, so the loop ends and that error is reported.
        if (!opened && m_traceFile.LastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (!opened) {
        // Every name of the minute taken: said as such, with the first name.
        const bool taken = copy > kNames;
        const _bstr_t reason = taken ? StateText(15) : m_traceFile.LastFailure();
        const _bstr_t text = StateText(10) + _bstr_t(L": ") + CombinePath(m_traceSettings.folder, nameOf(taken ? 1 : copy)) +
                             (reason.length() ? _bstr_t(L" (") + reason + _bstr_t(L")") : _bstr_t(L""));
        ReportStatus(text);
        if (failure)
            *failure = text;
        return false;
    }

    _bstr_t link;
    switch (m_core->GetDeviceTypeIndex()) {
    case IRegisterAccessCore::kSerialSensor:
        link = StateText(7);
        break;
    case IRegisterAccessCore::kWirelessSensor:
        link = StateText(8);
        break;
    case IRegisterAccessCore::kBluetoothSensor:
        link = StateText(9);
        break;
    default:
        link = L"";
        break;
    }
    // Copied under the identity's lock so that the lock is not held during the file writes below.
    SensorIdentity identity;
    {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        identity = m_sensorIdentity;
    }
    m_traceFile.WriteLine(_bstr_t(L"*** ") + StateText(3) + _bstr_t(L" ") + _bstr_t(kDtmVersion) + _bstr_t(L" ") + link + _bstr_t(L" ***"),
                          false);
    m_traceFile.WriteLine(StateText(4) + _bstr_t(L": ") + identity.sensorInfo1 + _bstr_t(L" - ") + StateText(5) + _bstr_t(L": ") +
                              measuringPoint + _bstr_t(L" - ") + StateText(6) + _bstr_t(L": ") + identity.sensorInfo10,
                          false);
    if (m_traceFile.WriteFailed()) {
        // No recording starts with a file that holds not even its title.
        const _bstr_t text = FileFailure(StateText(11));
        // Comes after the text was built, because FileFailure reads the path and the last error
        // from the file object.
        m_traceFile.DiscardFile();
        ReportStatus(text, true);
        if (failure)
            *failure = text;
        return false;
    }
    // Set last, so a file that was discarded or could not be opened is never taken for a running
    // recording by CloseTraceFile or ReadSensor.
    m_fileOpen = true;
    m_samplesKept = 0;
    return true;
}

_bstr_t DataLogger::FileFailure(const _bstr_t& what)
{
    return what + _bstr_t(L": ") + m_traceFile.GetFilePathName() + _bstr_t(L" (") + m_traceFile.LastFailure() + _bstr_t(L")");
}

// Can be called at any time under m_lock; without an open recording it returns at once. A clean
// close leaves its summary in m_endOfRecording for TakeEndOfRecording, while a failed close is
// reported immediately.
void DataLogger::CloseTraceFile()
{
    if (!m_fileOpen)
        return;
    m_fileOpen = false;
    if (m_traceFile.CloseFile()) {
        m_endOfRecording = StateText(12) + _bstr_t(L": ") + _bstr_t(std::to_wstring(m_samplesKept)) + _bstr_t(L" ") +
                           StateText(m_samplesKept == 1 ? 13 : 14) + _bstr_t(L" ") + m_traceFile.GetFilePathName();
        return;
    }
    ReportStatus(FileFailure(SampleText(12)), true);
}

// Hands the summary out once: the swap leaves an empty text, so a second call without a recording
// ended in between returns nothing.
_bstr_t DataLogger::TakeEndOfRecording()
{
    CAutoLock lock(m_lock);
    _bstr_t text;
    std::swap(text, m_endOfRecording);
    return text;
}

// The text goes to the log and to the user interface as notification 60. With failed set, it is
// sent a second time as a failure notice, the kind by which the core can tell that an action
// failed.
void DataLogger::ReportStatus(const _bstr_t& text, bool failed)
{
    CLogger::GetInstance()->Log(2, L"DataLogger", ZEL_LOCATION(), text, L"");
    m_core->NotifyUserInterfaces(60, text);
    if (failed)
        m_core->NotifyUserInterfaces(IRegisterAccessCore::kFailureNotice, text);
}

void DataLogger::StopTrace()
{
    // Under the lock: a running sample ends first, and no sample uses the
    // file or the state while they change.
    CAutoLock lock(m_lock);
    // Before the early return, so the login is dropped even when no trace is running.
    ForgetLogin();
    if (m_traceSettings.state == kStopTrace)
        return;
    m_traceSettings.state = kStopTrace;
    SetDataLoggerState(kStopTrace);
}

namespace {

// Which sensor a login was made at.
std::wstring SensorKey(IDeviceCore* core)
{
    // The parts are joined while the identity's lock is held, so the key cannot mix the data of
    // two sensors.
    CAutoLock lock(core->GetSensorIdentityLock());
    const SensorIdentity& identity = core->GetSensorIdentity();
    return identity.typeCode.str() + L"|" + identity.generation.str() + L"|" + std::to_wstring(identity.identificationNumber) + L"|" +
           identity.sensorInfo10.str() + L"|" + identity.sensorInfo0.str();
}

} // namespace

void DataLogger::SetLastLogin(const _bstr_t& operatorLevel, const _bstr_t& password)
{
    // Built before m_lock is taken, so the identity's lock is already released again and the two
    // are not nested here.
    const std::wstring sensor = SensorKey(m_core);
    CAutoLock lock(m_lock);
    m_loginSensor = sensor;
    m_lastOperatorLevel = operatorLevel;
    m_lastPassword = password;
    // The next sample writes the login to the sensor through SetLastOperatorLevel. It must also
    // read the header anew, since the operator level decides whether channels 7 to 32 have a
    // second column.
    m_headerPending = true;
}

void DataLogger::RequestNewHeader()
{
    // Under the lock like every other field of the logger: a sample that
    // runs meanwhile keeps its own header decision.
    CAutoLock lock(m_lock);
    m_headerPending = true;
}

// The caller holds m_lock. With the password empty, ReadSensor takes over the level from the
// sensor identity.
void DataLogger::ForgetLogin()
{
    m_lastPassword = L"";
    m_lastOperatorLevel = L"";
    m_loginSensor.clear();
}

bool DataLogger::IsFileOpen()
{
    CAutoLock lock(m_lock);
    return m_fileOpen;
}

_bstr_t DataLogger::GetTraceFilePath()
{
    CAutoLock lock(m_lock);
    return m_traceFile.GetFilePathName();
}

// Returns a copy of the last sample also when reading failed; its value texts are then empty,
// while names and units may be older ones. Only the read flag tells the two cases apart.
SensorSample DataLogger::GetSample(bool* read)
{
    CAutoLock lock(m_lock);
    const bool ok = ReadSensor();
    if (read)
        *read = ok;
    return m_sample;
}

// Runs within a sample, under m_lock, with the connection already open. Neither a refused login
// nor a failed verification ends the sample; the later reads show whether the sensor answers.
void DataLogger::SetLastOperatorLevel()
{
    ModbusHandler modbus(m_core);
    // A login made at another sensor is forgotten instead of being written to this one.
    if (m_lastPassword.length() > 0 && SensorKey(m_core) != m_loginSensor)
        ForgetLogin();
    try {
        ModbusData login;
        // Two 32-bit values go out in one write: first the mask of the level, then the password as
        // a number. The order is that of the registers from 4288 on.
        login.PutLong(static_cast<LONG>(OperatorLevelToMask(m_lastOperatorLevel)));
        login.PutLong(static_cast<LONG>(CConversions::to_uint(m_lastPassword.length() ? static_cast<const wchar_t*>(m_lastPassword) : L"", 10)));
        modbus.WriteRegisters(4288, login);
        CAutoLock lock(m_core->GetSensorIdentityLock());
        // Reached only if the write did not throw, so the identity does not show a level that the
        // sensor refused.
        m_sensorIdentity.operatorLevel = m_lastOperatorLevel;
    } catch (...) {
        // Without a password nothing is written; the sensor keeps its level.
    }
    try {
        modbus.VerifySensor(false);
    } catch (...) {
        // Told only through the verification's own notifications.
    }
    m_core->NotifyUserInterfaces(10, L"");
}

bool DataLogger::SendViewData()
{
    CViewData data;
    const _bstr_t tooltip = TranslateText(L"MeasurementContinuousViewGetAppLayout21Tooltip");
    for (int i = 0; i < 32; ++i) {
        // Bit i stands for channel i + 1: mask 0x5 fills channel1Value and channel3Value and
        // leaves the other controls out.
        if (!(m_sample.channelMask & (1ul << i)))
            continue;
        data.AddControlData(_bstr_t(L"channel") + _bstr_t(std::to_wstring(i + 1)) + _bstr_t(L"Value"), m_sample.values[i],
                            m_sample.UnitShown(i), false, false);
        data.SetTooltip(tooltip);
    }
    m_core->NotifyUserInterfaces(14, data.GetXml());
    return true;
}

// One pass over the sensor, with m_lock held from start to end. Failures of the register reads do
// not escape: they are caught, turned into the tail of the line and reported at the end. The line
// keeps the values read before the failure.
bool DataLogger::ReadSensor()
{
    _bstr_t header1 = SampleText(1) + kTab + SampleText(2) + kTab;
    _bstr_t header2 = SampleText(3) + kTab + SampleText(4) + kTab;
    _bstr_t line(L"");
    ULONG valuesWritten = 0;
    ULONG firstStatus = 0;
    bool connectedHere = false;
    ModbusHandler modbus(m_core);
    ModbusHelper helper;
    auto notify = [this](LONG kind, const _bstr_t& text) { m_core->NotifyUserInterfaces(kind, text); };
    auto identity = [this] {
        CAutoLock lock(m_core->GetSensorIdentityLock());
        return m_sensorIdentity;
    };

    CAutoLock lock(m_lock);
    // Clear on every way out, also when a failure escapes the sample.
    struct Running {
        bool& flag;
        explicit Running(bool& running) : flag(running) { flag = true; }
        ~Running() { flag = false; }
    } running(m_sampleRunning);

    // After a failed sample the sensor is verified first; if it answers,
    // this sample starts the trace again (re-login, names and units).
    int verified = ModbusHandler::kNoSensor;
    if (m_verifyPending) {
        try {
            // The flag stays set until a sample with a header gets through. If the sensor does not
            // answer here, the sample is still tried, but without asking for a new header.
            verified = modbus.VerifySensor(false);
        } catch (...) {
            verified = ModbusHandler::kNoSensor;
        }
    }
    if (m_verifyPending && verified != ModbusHandler::kNoSensor) {
        if (m_lastPassword.length() == 0)
            m_lastOperatorLevel = L"U";
        m_headerPending = true;
    } else if (m_lastPassword.length() == 0) {
        // Without a stored password the level follows the identity, so that the login step does
        // not put back an outdated one.
        m_lastOperatorLevel = identity().operatorLevel;
    }

    CBaseException failure;
    try {
        if (!m_core->GetModbusAccess().IsConnected()) {
            modbus.Connect();
            // Remembered so that only a connection opened by this sample is closed at its end; one
            // that was open before belongs to someone else.
            connectedHere = true;
        }

        if (m_headerPending) {
            notify(50, L"true");
            notify(50, L"0");
            m_columnCount = 0;
            // Must come before the level is read in the next line: the login can change it, and
            // with it the number of columns.
            SetLastOperatorLevel();
            const bool extended = IsOneOf(identity().operatorLevel, {L"D", L"H"});
            m_sample.channelMask = static_cast<ULONG>(modbus.ReadRegisters(2048, 2).GetLong());
            for (int i = 0; i < 32; ++i) {
                // Sent before the mask is tested, so the progress also moves over absent channels,
                // from 3 for the first to 96 for the last.
                notify(50, _bstr_t(std::to_wstring(3 * i + 3)));
                if (!(m_sample.channelMask & (1ul << i)))
                    continue;
                // The first six channels lie 64 registers apart, the others 32: index 5 gives
                // 2400, index 6 gives 2464 and index 7 gives 2496. Each name takes 8 registers,
                // that is 16 bytes.
                const int nameRegister = i < 6 ? 2080 + 64 * i : 2272 + 32 * i;
                m_sample.names[i] = helper.GetSensorText(modbus.ReadRegisters(nameRegister, 8).GetString(16));
                header1 += m_sample.names[i] + kTab;
                ++m_columnCount;
                if (i >= 6 && extended) {
                    header1 += SampleText(5) + kTab;
                    ++m_columnCount;
                }
            }
            const _bstr_t type = identity().typeCode;
            header1 += _bstr_t(L"#1 ") + SampleText(8) + kTab + _bstr_t(L"#1 ") + SampleText(9) + kTab;
            if (!IsOneOf(type, {L"YVK", L"VQY"}))
                header1 += _bstr_t(L"#2 ") + SampleText(8) + kTab + _bstr_t(L"#2 ") + SampleText(9) + kTab;
            header1 += SampleText(6);
            notify(50, L"false");
        }

        // One copy serves the rest of the sample, so level and type cannot change between two
        // columns. It is taken after the login, which may have set a new level.
        const SensorIdentity sensor = identity();
        const bool extended = IsOneOf(sensor.operatorLevel, {L"D", L"H"});
        const bool fullPrecision = sensor.operatorLevel == L"H";
        const bool twoOutputs = !IsOneOf(sensor.typeCode, {L"YVK", L"VQY"});

        for (int i = 0; i < 6; ++i) {
            if (!(m_sample.channelMask & (1ul << i)))
                continue;
            ModbusData block = modbus.ReadRegisters(2090 + 64 * i, 10);
            // The getters read on from where the last one stopped, so unit, value and status must
            // be fetched in this order.
            const ULONG unitMask = static_cast<ULONG>(block.GetLong());
            const float value = block.GetFloat();
            const ULONG status = static_cast<ULONG>(block.GetLong());
            if (m_headerPending) {
                m_sample.units[i] = modbus.GetUnitText(unitMask);
                header2 += m_sample.units[i] + kTab;
            }
            // -1 asks for the value without fixed rounding, at level H. Otherwise 2 decimals are
            // used, and 3 only for the first channel of type XUJ.
            const LONG decimals = fullPrecision ? -1 : (i == 0 && sensor.typeCode == L"XUJ" ? 3 : 2);
            m_sample.values[i] = FormatDouble(value, decimals);
            line += m_sample.values[i] + kTab;
            ++valuesWritten;
            if (i == 0) {
                firstStatus = status;
                m_sample.stateTexts[0] = helper.GetSensorStateText(status);
            }
        }

        // A changed status of the first channel may change the status
        // picture of the identification.
        if (firstStatus != m_lastChannelStatus) {
            modbus.VerifySensor(false);
            // Stored only after the verification returned: if it throws, the change is still seen
            // by the next sample and verified then.
            m_lastChannelStatus = firstStatus;
        }

        for (int i = 6; i < 32; ++i) {
            if (!(m_sample.channelMask & (1ul << i)))
                continue;
            // The block starts 8 registers behind the channel's name, at 2472 for index 6. Three
            // 32-bit fields are used, unit, value and second value, so 6 registers are enough for
            // both cases.
            ModbusData block = modbus.ReadRegisters(2280 + 32 * i, twoOutputs ? 10 : 6);
            const ULONG unitMask = static_cast<ULONG>(block.GetLong());
            const bool hexWords = i == 9 && IsOneOf(sensor.typeCode, {L"JKV", L"XUJ", L"QJT"});
            // Each call takes the next 32 bits of the block, so the value has to be fetched before
            // the second value.
            auto next = [&] {
                return hexWords ? FormatHex(static_cast<ULONG>(block.GetLong())) : FormatDouble(block.GetFloat(), fullPrecision ? -1 : 2);
            };
            const _bstr_t value = next();
            if (m_headerPending) {
                m_sample.units[i] = modbus.GetUnitText(unitMask);
                header2 += m_sample.units[i] + kTab;
                if (extended)
                    header2 += m_sample.units[i] + kTab;
            }
            // Done after the header has used the unit: the file says "none", while the display
            // shows no unit.
            if (m_sample.units[i] == L"none")
                m_sample.units[i] = L"";
            m_sample.values[i] = value;
            line += value + kTab;
            ++valuesWritten;
            if (extended) {
                m_sample.secondValues[i] = next();
                line += m_sample.secondValues[i] + kTab;
                ++valuesWritten;
            }
        }

        // Each output's columns in the unit its mode puts out, as its page
        // shows them; the modes are read with the names and units.
        auto outputUnits = [&](int output) {
            if (!m_headerPending)
                return;
            const int offset = (output - 1) * AnalogOutputUnit::kOutputOffset;
            const auto mode = static_cast<ULONG>(modbus.ReadRegisters(AnalogOutputUnit::kModeRegister + offset, 2).GetLong());
            const _bstr_t unit = AnalogOutputUnit::Of(output, mode);
            header2 += unit + kTab + unit + kTab;
        };
        // Called before the values of the same output so that its two unit cells come in the order
        // of the columns. Without a pending header it reads nothing.
        outputUnits(1);
        ModbusData output1 = modbus.ReadRegisters(4414, 4);
        line += FormatDouble(output1.GetFloat(), 2) + kTab;
        line += FormatDouble(output1.GetFloat(), 2) + kTab;
        if (twoOutputs) {
            outputUnits(2);
            ModbusData output2 = modbus.ReadRegisters(4414 + AnalogOutputUnit::kOutputOffset, 4);
            line += FormatDouble(output2.GetFloat(), 2) + kTab;
            line += FormatDouble(output2.GetFloat(), 2) + kTab;
        }
        // Unit cell of the last column, which holds the status text.
        header2 += _bstr_t(L"none");

        if (!(firstStatus & (0x8 | 0x10)))
            line += m_sample.stateTexts[0];
        StatusWarningErrorRecord record;
        if (firstStatus & 0x8) {
            ModbusData words = modbus.ReadRegisters(4736, 8);
            // Eight registers give the four 32-bit words, in the order of the array.
            for (StatusWord& word : record.warnings)
                word.mask = static_cast<ULONG>(words.GetLong());
            helper.GetStatusWarningErrorTexts(sensor, record, m_sample.names);
            line += SampleText(10) + _bstr_t(L": ") + _bstr_t(JoinSetBits(record.warnings));
        }
        if (firstStatus & 0x10) {
            ModbusData words = modbus.ReadRegisters(4800, 8);
            for (StatusWord& word : record.errors)
                word.mask = static_cast<ULONG>(words.GetLong());
            helper.GetStatusWarningErrorTexts(sensor, record, m_sample.names);
            // With both bits set, as in status 0x18, the warnings come first and a comma joins the
            // errors to them in the same column. With 0x10 alone there is no comma.
            line += _bstr_t((firstStatus & 0x8) ? L", " : L"") + SampleText(11) + _bstr_t(L": ") + _bstr_t(JoinSetBits(record.errors));
        }
    } catch (...) {
        failure = ConvertCaughtException(ZEL_LOCATION());
    }

    if (failure.IsError()) {
        std::wstring descriptor;
        std::wstring errorCode;
        const auto form = ModbusHelper::ReadCommunicationError(failure.GetMessage(), descriptor, errorCode);
        std::wstring tail;
        // Tabs stand in for the channel values not read, so the error text falls behind the
        // channel columns: 4 columns and 1 value give 3 tabs. The comparison also keeps the
        // unsigned difference from wrapping around.
        if (m_columnCount > valuesWritten)
            tail.append(m_columnCount - valuesWritten, L'\t');
        if (form == ModbusHelper::CommunicationError::NotXml)
            tail += SampleText(7).str();
        else
            tail += descriptor + L" (E" + errorCode + L")";
        line += _bstr_t(tail);
        // Emptied before SendViewData, so the display does not go on showing old values as current
        // ones.
        m_sample.values.fill(_bstr_t(L""));
        m_sample.secondValues.fill(_bstr_t(L""));
        m_verifyPending = true;
    }

    SendViewData();

    bool written = true;
    // The open file is tested as well, because the state can be recordTrace although its file
    // could not be opened.
    if (m_traceSettings.state == kRecordTrace && m_fileOpen) {
        // The names and units go in front of the first sound line of a
        // recording, and again after a failure, where they were read anew:
        // also when a failed sample came first. A failed sample's header
        // is not whole.
        if (m_headerPending && !failure.IsError()) {
            m_traceFile.WriteLine(header1, false);
            m_traceFile.WriteLine(header2, false);
        }
        m_traceFile.WriteLine(line, true);
        // One check covers the header lines and the sample line together, and only a sample that
        // passes it is counted.
        written = !m_traceFile.WriteFailed();
        if (written) {
            ++m_samplesKept;
        } else {
            // The recording ends here: its file keeps the samples written
            // whole (none: it goes), and the trace shows the values on.
            m_fileOpen = false;
            m_traceSettings.state = kRunTrace;
            // Built before the file is discarded or closed, so it tells the error of the write and
            // not that of the closing.
            const _bstr_t text = FileFailure(SampleText(12));
            if (m_samplesKept == 0)
                m_traceFile.DiscardFile();
            else
                static_cast<void>(m_traceFile.CloseFile()); // its failure is the one reported below
            ReportStatus(text, true);
        }
    }

    // A sample that failed leaves the names and units to the next one:
    // without them its values would show under no name and unit.
    if (m_headerPending && !failure.IsError()) {
        m_headerPending = false;
        m_verifyPending = false;
    }

    // Outside the try block above, so the connection is also closed after a failed sample. An
    // error while disconnecting is reported only if the sample itself went well; otherwise the
    // first failure is the one that counts.
    if (connectedHere) {
        try {
            modbus.Disconnect();
        } catch (...) {
            CBaseException error = ConvertCaughtException(ZEL_LOCATION());
            if (!failure.IsError())
                failure = error;
        }
    }

    // Cleared before the result is reported, since the guard object would do it only after
    // ReportPass has returned.
    m_sampleRunning = false;
    // The write failure was already reported through ReportStatus, so the caller only gets false.
    // A failed reading still goes through ReportPass, even if the write failed too.
    if (!written && !failure.IsError())
        return false;
    return helper.ReportPass(m_core, failure);
}
