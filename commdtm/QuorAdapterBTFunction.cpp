#include "QuorAdapterBTFunction.h"

#include "Conversions.h"
#include "ICommCore.h"
#include "ProtocolFunction.h"
#include "XModemBlock.h"

namespace {
constexpr int kAttempts = 8;
constexpr LONG kProgress = 60;
} // namespace

QuorAdapterBTFunction::QuorAdapterBTFunction(ICommCore& core, ProtocolFunction& link) : m_core(core), m_link(link) {}

CommandResult QuorAdapterBTFunction::SendXModem(CBinaryData image, LONG blockSize)
{
    LinkLock::Guard guard(m_link.GetLinkLock());
    auto fail = [&](LONG code, const wchar_t* key) {
        CommandResult r = CommandResult::Failure(code, key);
        m_core.SignalError(r.text);
        return r;
    };

    CommandResult result;
    bool opened = false;
    if (!m_link.IsPortOpen()) {
        result = m_link.OpenAndConfigCommPort();
        opened = result.Succeeded();
    } else {
        result = CommandResult::Ok();
    }
    if (!m_link.SetReadTimeout(TransferReadTimeout))
        result = fail(6, L"QuorAdapterBTFunctionSendXModem01");

    // One frame (a block or the EOT) until it is acknowledged: false after
    // eight attempts without ACK.
    auto send = [&](const BYTE* bytes, DWORD count) {
        bool written = false;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            written = m_link.PurgeAndWrite(bytes, count);
            if (!written) {
                result = fail(42, L"QuorAdapterBTFunctionSendXModem03");
                continue;
            }
            BYTE value = 0;
            if (XModemBlock::WaitForAnswer(m_link, value) == XModemBlock::Answer::Ack)
                return true;
        }
        if (written)
            result = fail(43, L"QuorAdapterBTFunctionSendXModem02");
        return false;
    };

    DWORD size = blockSize > 0 ? static_cast<DWORD>(blockSize) : 0;
    DWORD blocks = XModemBlock::Count(image, size);
    for (DWORD number = 1; number <= blocks; ++number) {
        m_core.NotifyAll(kProgress, CConversions::from_ulong(number * 80 / blocks));
        std::vector<BYTE> frame = XModemBlock::Build(image, number, size);
        if (!send(frame.data(), static_cast<DWORD>(frame.size())))
            break;
    }
    if (result.code == 0) {
        const BYTE eot = XModemBlock::EOT;
        send(&eot, 1);
    }
    if (opened)
        m_link.ClosePort();
    return result;
}
