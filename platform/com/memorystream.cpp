// The memory stream behind CreateStreamOnHGlobal.
#include "platform/com/stream.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A growable byte buffer with one position that Read, Write, Seek and CopyTo share. m_lock guards
// the buffer and the position together; the reference count is atomic and needs no lock.
class MemoryStream final : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // All three ids yield the same pointer. The reference added here belongs to the caller,
        // who must release it.
        if (riid == uuidof<IUnknown>() || riid == uuidof<ISequentialStream>() || riid == uuidof<IStream>()) {
            *ppv = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because no member may be touched after delete this.
        ULONG n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // Cleared first, so that the error return below reports 0 bytes.
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        // Seek and SetSize can leave the position past the end, where the unsigned subtraction
        // would wrap. With 10 bytes and position 15, available is 0.
        std::size_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
        std::size_t n = cb < available ? cb : available;
        if (n)
            std::memcpy(pv, m_data.data() + m_position, n);
        m_position += n;
        if (pcbRead)
            *pcbRead = static_cast<ULONG>(n);
        // Reaching the end is not an error: a short or empty read still returns S_OK, so callers
        // must look at the count.
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        // Returning before the resize keeps an empty write past the end from growing the stream.
        if (cb == 0)
            return S_OK;
        // Writing past the end fills the gap with zeros.
        try {
            // With 4 bytes, position 10 and cb 3, the buffer grows to 13 and bytes 4 to 9 are the
            // gap. Overwriting inside the buffer never shrinks it.
            if (m_position + cb > m_data.size())
                m_data.resize(m_position + cb);
        } catch (const std::bad_alloc&) {
            return STG_E_MEDIUMFULL;
        }
        std::memcpy(m_data.data() + m_position, pv, cb);
        m_position += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // -1 marks an unknown origin; the three valid bases cannot be negative.
        long long base = origin == STREAM_SEEK_SET ? 0
                         : origin == STREAM_SEEK_CUR ? static_cast<long long>(m_position)
                         : origin == STREAM_SEEK_END ? static_cast<long long>(m_data.size())
                                                     : -1;
        if (base < 0)
            return STG_E_INVALIDFUNCTION;
        long long target = base + move.QuadPart;
        // Only a target before the start is refused, and the position then stays as it was. A
        // target past the end is allowed and does not grow the buffer; a later Write does.
        if (target < 0)
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<std::size_t>(target);
        if (newPosition)
            newPosition->QuadPart = m_position;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        try {
            // The position is not adjusted, so after shrinking it may lie past the end. Added
            // bytes are zero.
            m_data.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::exception&) {
            return STG_E_MEDIUMFULL;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (pcbRead)
            pcbRead->QuadPart = 0;
        if (pcbWritten)
            pcbWritten->QuadPart = 0;
        if (!target)
            return STG_E_INVALIDPOINTER;
        // The bytes are copied under the lock, but target->Write runs without it. The target may
        // be this very stream, whose Write takes the same lock and would otherwise deadlock.
        std::vector<BYTE> chunk;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            std::size_t available = m_position < m_data.size() ? m_data.size() - m_position : 0;
            std::size_t n = cb.QuadPart < available ? static_cast<std::size_t>(cb.QuadPart) : available;
            chunk.assign(m_data.begin() + static_cast<std::ptrdiff_t>(m_position), m_data.begin() + static_cast<std::ptrdiff_t>(m_position + n));
            // Advances by the bytes taken from this stream, even if the target then writes fewer
            // or fails.
            m_position += n;
        }
        if (pcbRead)
            pcbRead->QuadPart = chunk.size();
        ULONG written = 0;
        HRESULT hr = chunk.empty() ? S_OK : target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &written);
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }

    // Writes go straight into m_data, so there is nothing to commit or to roll back.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override
    {
        if (!stat)
            return STG_E_INVALIDPOINTER;
        std::lock_guard<std::mutex> guard(m_lock);
        // Fields not set below read as zero, including the name pointer, whatever the flag
        // argument asks for.
        std::memset(stat, 0, sizeof(*stat));
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_data.size();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) override
    {
        if (ppstm)
            *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    // Private, so an instance can be neither a local variable nor deleted from outside; it ends
    // through Release.
    ~MemoryStream() = default;
    // Starts at 1 for the creator, so CreateStreamOnHGlobal hands the object out without an
    // AddRef.
    std::atomic<ULONG> m_refs{1};
    std::mutex m_lock;
    std::vector<BYTE> m_data;
    std::size_t m_position = 0;
};

} // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL, LPSTREAM* ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    // Only a null handle is accepted: the stream keeps its own buffer and cannot wrap an existing
    // memory block.
    if (hGlobal)
        return E_INVALIDARG;
    *ppstm = new (std::nothrow) MemoryStream;
    return *ppstm ? S_OK : E_OUTOFMEMORY;
}
