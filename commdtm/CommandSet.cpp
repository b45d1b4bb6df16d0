#include "CommandSet.h"

#include "Conversions.h"
#include "FileHandler.h"
#include "ICommCore.h"
#include "ProtocolFunction.h"
#include "TextEncoding.h"
#include "platform/base/errors.h"

#include <cstdio>
#include <string>

namespace {
constexpr LONG kProgress = 60;
constexpr DWORD kFailurePause = 150;
constexpr int kDataAttempts = 3;
// What a command set says of work the program's stop cut short: before the
// device took all of it, or while it settles, by what it sends; and of a
// transfer whose end the device left unconfirmed.
struct StopKeys {
    const wchar_t* before;
    const wchar_t* settling;
    const wchar_t* unconfirmed;
};
constexpr StopKeys kFirmwareStop{L"CommandSetUpdateInterrupted", L"CommandSetUpdateSettleInterrupted", L"CommandSetUpdateUnconfirmed"};
constexpr StopKeys kTableStop{L"CommandSetTableInterrupted", L"CommandSetTableSettleInterrupted", L"CommandSetTableUnconfirmed"};
// A sensor's boot loader that was taking the image waits for it then and
// answers no search: the words name the rescue that reaches it.
constexpr StopKeys kBootLoaderStop{L"CommandSetBootLoaderInterrupted", L"CommandSetUpdateSettleInterrupted", L"CommandSetUpdateUnconfirmed"};

// Puts the user's settings back when the opening ends, also by an
// exception of a settings text that is not a number.
class RestoreSettings {
public:
    explicit RestoreSettings(ComSettingsRecord& live) : m_live(live), m_kept(live) {}
    ~RestoreSettings() { m_live = m_kept; }
    RestoreSettings(const RestoreSettings&) = delete;
    RestoreSettings& operator=(const RestoreSettings&) = delete;

private:
    ComSettingsRecord& m_live;
    ComSettingsRecord m_kept;
};
} // namespace

CommandSet::CommandSet(ICommCore& core, ProtocolFunction& link) : m_core(core), m_link(link) {}

CommandResult CommandSet::Signal(const CommandResult& result) { return m_core.Report(result, true); }

CommandResult CommandSet::Fail(LONG code, const wchar_t* key) { return Signal(CommandResult::Failure(code, key)); }

namespace {
const StopKeys& StopKeysOf(bool table, bool bootLoader) { return table ? kTableStop : bootLoader ? kBootLoaderStop : kFirmwareStop; }
} // namespace

CommandResult CommandSet::Interrupted()
{
    return SayStop(StopKeysOf(m_sending == Sending::Table, m_sending == Sending::BootLoader).before);
}

CommandResult CommandSet::SayStop(const wchar_t* key) { return Say(CommandResult::Failure(CommandResult::Stopped, key)); }

CommandResult CommandSet::Say(const CommandResult& result)
{
    // Said also after the stop, when the line's own failures are not.
    m_core.SignalError(result.text);
    return result;
}

CommandResult CommandSet::Pause(DWORD milliseconds) { return m_link.Pause(milliseconds) ? CommandResult::Ok() : Interrupted(); }

CommandResult CommandSet::AfterStop(const CommandResult& result)
{
    // Said already, by this command set or one it called (an end left
    // unconfirmed always is).
    bool said = result.code == CommandResult::EndNotConfirmed;
    for (const StopKeys& keys : {kFirmwareStop, kTableStop, kBootLoaderStop})
        for (const wchar_t* key : {keys.before, keys.settling})
            said = said || (result.code == CommandResult::Stopped && result.text == CommandResult::Translate(key));
    if (result.Succeeded() || said || !m_link.Stopped())
        return result;
    return Interrupted();
}

CommandResult CommandSet::Unconfirmed()
{
    // What the device may hold, said also where the stop cut its answer.
    const CommandResult result =
        CommandResult::Failure(CommandResult::EndNotConfirmed, StopKeysOf(m_sending == Sending::Table, m_sending == Sending::BootLoader).unconfirmed);
    return m_link.Stopped() ? Say(result) : Signal(result);
}

CommandResult CommandSet::AfterEnd(XModemBlock::Ended ended, const CommandResult& result, const wchar_t* refusedKey)
{
    switch (ended) {
    case XModemBlock::Ended::Refused:
        return Fail(43, refusedKey);
    case XModemBlock::Ended::Unconfirmed:
        return Unconfirmed();
    case XModemBlock::Ended::Interrupted:
        return Interrupted();
    case XModemBlock::Ended::Acknowledged:
    case XModemBlock::Ended::WriteFailed:
        break;
    }
    return result;
}

void CommandSet::Progress(const _bstr_t& text) { m_core.NotifyAll(kProgress, text); }

void CommandSet::Progress(ULONG percent) { Progress(CConversions::from_ulong(percent)); }

bool CommandSet::Settled(ULONG first, ULONG last, DWORD pause)
{
    for (ULONG percent = first; percent <= last; ++percent) {
        Progress(percent);
        if (!m_link.Pause(pause))
            return false;
    }
    return true;
}

CommandResult CommandSet::Settle(ULONG first, ULONG last, DWORD pause)
{
    if (Settled(first, last, pause))
        return CommandResult::Ok();
    return SayStop(StopKeysOf(m_sending == Sending::Table, m_sending == Sending::BootLoader).settling);
}

CommandResult CommandSet::SettleTaken(const CommandResult& sent, ULONG first, ULONG last, DWORD pause)
{
    if (sent.Succeeded()) {
        const CommandResult settled = Settle(first, last, pause);
        return settled.Succeeded() ? sent : settled;
    }
    // An end the stop left unconfirmed was said as the stop cut it.
    if (sent.code != CommandResult::EndNotConfirmed || m_link.Stopped() || Settled(first, last, pause))
        return sent;
    // Stopped while the device settles: of an end it left unconfirmed, what
    // it may hold is still all that is known.
    return Say(sent);
}

bool CommandSet::ConfirmedAtLevelH(const wchar_t* titleKey, const wchar_t* textKey)
{
    constexpr LONG kQuestion = 2;
    constexpr LONG kOkCancel = 2;
    constexpr LONG kDefaultOk = 3;
    constexpr LONG kAnswerOk = 4;
    return m_core.GetOperatorLevel() == _bstr_t(L"H") &&
           m_core.ShowDialog(kQuestion, CommandResult::Translate(titleKey), CommandResult::Translate(textKey), kOkCancel, kDefaultOk) ==
               kAnswerOk;
}

CommandResult CommandSet::OpenIfClosed(bool& opened)
{
    opened = false;
    if (m_link.IsPortOpen())
        return CommandResult::Ok();
    CommandResult result = m_link.OpenAndConfigCommPort();
    opened = result.Succeeded();
    return result;
}

void CommandSet::Release(bool& opened)
{
    if (opened)
        m_link.ClosePort();
    opened = false;
}

CommandResult CommandSet::OpenWith(const LineSettings& line, bool& opened)
{
    opened = false;
    if (m_link.IsPortOpen())
        return CommandResult::Failure(5, L"ProtocolFunctionOpenAndConfigCommPort01");
    ComSettingsRecord& live = m_core.GetComSettings();
    RestoreSettings restore(live);
    live.BaudRate = line.baudRate;
    live.Parity = line.parity;
    live.DataBits = line.dataBits;
    live.StopBits = line.stopBits;
    live.ReadTimeout = line.readTimeout;
    CommandResult result = m_link.OpenAndConfigCommPort();
    opened = result.Succeeded();
    return result;
}

CommandResult CommandSet::RequestData(const std::vector<BYTE>& payload, BYTE command, BYTE sub, CBinaryData& data, LONG failCode,
                                      const wchar_t* failKey)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    bool opened = false;
    CommandResult result = OpenIfClosed(opened);
    if (result.Succeeded()) {
        for (int attempt = 1; attempt <= kDataAttempts; ++attempt) {
            data.Clear();
            result = m_link.RequestAndResponse(payload, data, command, sub, CConversions::to_ulong(m_core.GetComSettings().ReadTimeout),
                                               attempt == kDataAttempts);
            if (result.Succeeded())
                break;
            // The last attempt's failure is the command's own, but for a
            // device that answered too slowly: that attempt said so, naming
            // what gives it more time.
            if (attempt < kDataAttempts)
                m_link.Pause(kFailurePause);
            else if (result.code != CommandResult::Late)
                result = Fail(failCode, failKey);
        }
    }
    Release(opened);
    if (!result.Succeeded())
        m_link.Pause(kFailurePause);
    return result;
}

CommandResult CommandSet::ReadBinaryFirmware(const _bstr_t& path, DWORD blockSize, CBinaryData& image, const wchar_t* openKey,
                                             const wchar_t* readKey)
{
    CommandResult result = CommandResult::Ok();
    FileHandler file;
    if (!file.OpenForReading(path))
        result = CannotOpen(openKey, path);
    else if (!file.ReadBinaryFile(blockSize, image))
        result = Fail(2, readKey);
    file.CloseFile();
    return result;
}

CommandResult CommandSet::CannotOpen(const wchar_t* key, const _bstr_t& path)
{
    const std::wstring reason = platform::Win32MessageText(GetLastError());
    _bstr_t text = CommandResult::Translate(key) + _bstr_t(L": ") + path;
    if (!reason.empty())
        text += _bstr_t((L": " + reason).c_str());
    return Signal(CommandResult(CommandResult::FileNotOpened, text));
}

_bstr_t CommandSet::AnsiText(const CBinaryData& data, DWORD count)
{
    std::string ansi;
    const DWORD end = count && count < data.GetLength() ? count : data.GetLength();
    for (DWORD i = 0; i < end; ++i)
        ansi += static_cast<char>(data[i]);
    return TextEncoding::DeviceText(ansi);
}

_bstr_t CommandSet::HexText(const CBinaryData& data)
{
    std::wstring text = L"0x";
    wchar_t digits[3];
    for (DWORD i = 0; i < data.GetLength(); ++i) {
        std::swprintf(digits, 3, L"%02X", data[i]);
        text += digits;
    }
    return _bstr_t(text.c_str());
}
