/*
 * Keeps the DTM's data set as a finished copy in memory and exchanges it with the frame's streams.
 * Publish serializes the adapter, the repository and the registered objects into that copy, Save
 * hands the copy to the frame, and Load reads a stream, applies it and keeps its bytes as the new
 * copy. Lock and Unlock count nested use of the frame's data-set lock, and an unlock with unsaved
 * data waits until a save has gone through. One lock guards the counting state, another the copy,
 * its size and the dirty flag.
 */
#include "PersistenceManager.h"

#include "AutoLock.h"
#include "BaseException.h"
#include "CopyStream.h"
#include "DeviceType.h"
#include "ExceptionLogging.h"
#include "IContainerServices.h"
#include "IDTMBaseCallback.h"
#include "IDataSetEventCallback.h"
#include "IDTMNotification.h"
#include "IDTMStatus.h"
#include "IInternalPersistenceAdapter.h"
#include "Logger.h"
#include "ScopedLock.h"
#include "StreamWrapper.h"

#include <algorithm>
#include <vector>

namespace {

const WORD kStateRejected = 525;
const WORD kCannotUnlock = 562;
const WORD kDeviceTypeNotSupported = 575;

} // namespace

CPersistenceManager::CPersistenceManager()
    : m_foreignLock(false),
      m_lockCount(0),
      m_dirty(true),
      m_status(nullptr),
      m_notification(nullptr),
      m_container(nullptr),
      m_callback(nullptr),
      m_adapter(nullptr),
      m_pendingUnlock(false),
      m_publishedSize(0),
      m_published(CStreamWrapper::CreateMemoryStream()),
      m_initialized(false)
{
}

CPersistenceManager::~CPersistenceManager()
{
    GiveBackLock();
    // The objects belong to others; only the pointers are dropped.
    m_objects.clear();
}

void CPersistenceManager::GiveBackLock()
{
    Threading::CScopedLock state(&m_lockStateLock);
    if (m_lockCount == 0)
        return;
    CLogger::GetInstance()->Log(1, L"", ZEL_LOCATION(), L"Missing UnlockDataSet!", L"");
    // The frame would otherwise keep the data set locked for a DTM that
    // no longer exists.
    m_lockCount = 0;
    m_pendingUnlock = false;
    try {
        if (m_container)
            m_container->UnlockDataSet();
    } catch (...) {
        LogCaughtException(L"", ZEL_LOCATION());
    }
}

void CPersistenceManager::Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container,
                                     IDTMBaseCallback* callback, IInternalPersistenceAdapter* adapter)
{
    // The pointers are kept without ownership. The container must outlive this object, because the
    // destructor may still call UnlockDataSet on it.
    m_status = status;
    m_notification = notification;
    m_container = container;
    m_callback = callback;
    m_adapter = adapter;
}

// The order of registration is the order of the texts in the stream, which carry no name or key
// here. Changing it would hand stored texts to the wrong objects.
void CPersistenceManager::AddPersistentObject(IPersistence* object) { m_objects.push_back(object); }

bool CPersistenceManager::IsDirty()
{
    CAutoLock data(m_dataLock);
    return m_dirty;
}

void CPersistenceManager::SetDirty()
{
    CAutoLock data(m_dataLock);
    m_dirty = true;
}

void CPersistenceManager::ClearDirty()
{
    CAutoLock data(m_dataLock);
    m_dirty = false;
}

DWORD CPersistenceManager::GetDataSize()
{
    CAutoLock data(m_dataLock);
    return m_publishedSize;
}

_bstr_t CPersistenceManager::Tag() { return m_status ? m_status->GetTag() : _bstr_t(L""); }

// --- lock protocol ---------------------------------------------------------

bool CPersistenceManager::Lock()
{
    Threading::CScopedLock state(&m_lockStateLock);
    // The count is still 1 from the deferred unlock, so it must not rise: Lock gives 1, Unlock
    // with unsaved data leaves 1 and pending, and the next Lock leaves 1 and not pending.
    if (m_pendingUnlock) {
        // The frame's lock is still held from before: the deferred unlock
        // is simply cancelled.
        m_pendingUnlock = false;
        return true;
    }
    // The frame is asked only for the outermost lock; nested ones just count.
    if (m_lockCount > 0) {
        ++m_lockCount;
        return true;
    }
    if (m_container && m_container->LockDataSet()) {
        m_lockCount = 1;
        return true;
    }
    return false;
}

void CPersistenceManager::Unlock()
{
    Threading::CScopedLock state(&m_lockStateLock);
    if (m_lockCount == 0)
        return;
    if (m_lockCount >= 2) {
        --m_lockCount;
        return;
    }
    // With unsaved data the frame's lock must last until the save. The flag is set before the
    // request, so that a save brought about by it finds the unlock waiting; WriteToStream then
    // carries it out.
    if (IsDirty()) {
        m_pendingUnlock = true;
        RequestSave();
    } else {
        ExecuteUnlock();
    }
}

void CPersistenceManager::ExecuteUnlock()
{
    const bool unlocked = m_container && m_container->UnlockDataSet();
    // The count falls even when the frame refuses, so the manager regards itself as unlocked and
    // the refusal is signalled as an error.
    if (m_lockCount > 0)
        --m_lockCount;
    m_pendingUnlock = false;
    if (!unlocked && m_notification) {
        CBaseException error(ZEL_LOCATION(), kCannotUnlock, L"");
        m_notification->SignalError(error.GetDescription());
    }
}

bool CPersistenceManager::IsLocked()
{
    Threading::CScopedLock state(&m_lockStateLock);
    // A foreign lock outweighs the own count: with a count of 1 and the foreign lock set, the
    // answer is false.
    return m_lockCount >= 1 && !m_foreignLock;
}

void CPersistenceManager::SetForeignLock(bool locked)
{
    Threading::CScopedLock state(&m_lockStateLock);
    m_foreignLock = locked;
}

void CPersistenceManager::RequestSave()
{
    if (m_notification)
        m_notification->SignalSaveRequest();
}

void CPersistenceManager::NotifyParameterChanged()
{
    if (m_notification)
        m_notification->SignalParameterChanged();
}

// --- publication -----------------------------------------------------------

void CPersistenceManager::Publish(bool requestSave, bool force)
{
    // The lock matters only when a save is requested; without that, the copy may be renewed
    // unlocked.
    if (requestSave && !IsLocked()) {
        CLogger::GetInstance()->Log(1, Tag(), ZEL_LOCATION(), L"Publish was called without having a lock!",
                                    L"");
        return;
    }
    CAutoLock data(m_dataLock);
    if (HasChanges() || force) {
        Commit();
        // Released before the request, since saving takes the same lock in CopyCacheTo.
        data.Unlock();
        if (requestSave)
            RequestSave();
    } else if (m_dirty) {
        // An earlier copy is still unsaved.
        data.Unlock();
        if (requestSave)
            RequestSave();
    }
}

// Tells whether live data differs from the published copy. This is separate from m_dirty, which
// tells whether the copy itself still has to be saved.
bool CPersistenceManager::HasChanges()
{
    if (m_adapter && m_adapter->IsDirty())
        return true;
    if (m_repository.IsDirty())
        return true;
    for (IPersistence* object : m_objects)
        if (object->IsDirty())
            return true;
    return false;
}

void CPersistenceManager::Commit()
{
    // Built aside and put in place only when complete, so that a failing
    // object leaves the copy the frame may still save intact; nothing is
    // marked clean before then either.
    CComPtr<IStream> copy = CStreamWrapper::CreateMemoryStream();
    CStreamWrapper wrapper(copy);
    // The order of the writes is the stream layout, and HandleReadStream must read it the same
    // way: header, device type, data-set state, modified flag, repository, then one text per
    // object.
    m_header.SetItemCount(static_cast<DWORD>(m_objects.size()));
    m_header.WriteToStream(copy);
    wrapper.WriteString(m_adapter->GetDeviceTypeXml());
    wrapper.WriteDWORD(static_cast<DWORD>(m_adapter->GetDataSetState()));
    wrapper.WriteDWORD(m_adapter->IsModifiedInDevice() ? 1 : 0);
    m_repository.WriteToStream(wrapper);
    for (IPersistence* object : m_objects)
        wrapper.WriteString(object->WriteToXML());
    const DWORD size = wrapper.GetDataSizeInBytes();

    m_published = copy;
    m_publishedSize = size;
    m_adapter->ResetDirty();
    m_repository.ResetDirty();
    for (IPersistence* object : m_objects)
        object->ResetDirty();
    // The sources now match the copy, but the frame has not stored the copy yet.
    m_dirty = true;
}

// --- save --------------------------------------------------------------------

void CPersistenceManager::Save(IStream* stream, bool clearDirty) { WriteToStream(stream, clearDirty); }

void CPersistenceManager::WriteToStream(IStream* stream, bool clearDirty)
{
    // Taken before copying, because CopyCacheTo clears the flag.
    const bool wasDirty = IsDirty();
    // Holds the failure back so that the end event is fired before it is thrown.
    CBaseException caught;
    try {
        FireOnBeginExportingDataSet();
        CopyCacheTo(stream, clearDirty);
        if (wasDirty && clearDirty)
            NotifyParameterChanged();
        Threading::CScopedLock state(&m_lockStateLock);
        // Reached only after a successful copy; if copying fails, the unlock stays pending and the
        // frame's lock is kept.
        if (m_pendingUnlock)
            ExecuteUnlock();
    } catch (...) {
        caught = ConvertCaughtException(ZEL_LOCATION());
    }
    FireOnEndExportingDataSet();
    if (caught.IsError())
        throw caught;
}

void CPersistenceManager::CopyCacheTo(IStream* stream, bool clearDirty)
{
    // Held over both rewind and copy, so that Publish cannot replace the stream or its size in
    // between.
    CAutoLock data(m_dataLock);
    CStreamWrapper published(m_published);
    published.ResetSeekPointer();
    // CopyStream fails unless every byte reached the frame's stream; only
    // then is the copy saved.
    CopyStream(m_published, stream, m_publishedSize);
    if (clearDirty)
        m_dirty = false;
}

// --- load --------------------------------------------------------------------

void CPersistenceManager::Load(IStream* stream) { ReadFromStream(stream); }

void CPersistenceManager::ReadFromStream(IStream* stream)
{
    CBaseException caught;
    try {
        HandleReadStream(stream);
    } catch (...) {
        caught = ConvertCaughtException(ZEL_LOCATION());
    }
    // Fired on failure too, even when the stream was refused before the begin event.
    FireOnEndImportingDataSet();
    if (caught.IsError())
        throw caught;
}

void CPersistenceManager::HandleReadStream(IStream* stream)
{
    const _bstr_t kOperation = ZEL_LOCATION();
    CStreamWrapper wrapper(stream);
    wrapper.FindInitialReadPosition();
    // The position is stored so that the same bytes can be copied as a whole after they have been
    // parsed.
    const DWORD start = wrapper.StoreSeekPointer();

    CStorageHeader header;
    header.ReadFromStream(stream);
    const DWORD version = header.GetVersion();
    const DWORD itemCount = header.GetItemCount();
    // A newer DTM keeps the layout of version 4 and may only add after it,
    // so a higher version reads like 4 and its data set stays loadable.

    CDeviceType deviceType;
    deviceType.ReadFromXML(wrapper.ReadString());
    // Refused before anything is initialized or changed.
    if (!m_callback->CallbackAcceptDeviceType(deviceType))
        throw CBaseException(kOperation, kDeviceTypeNotSupported, L"");

    const bool firstLoad = m_adapter->IsDeviceTypeEmpty();
    if (firstLoad) {
        if (m_status && m_status->GetState() == DTM_STATE_ZOMBIE)
            throw CBaseException(kOperation, kStateRejected, L"Reload in state Zombie not allowed!");
        // The adapter gets its device type only at the end, so a failed first load counts as first
        // again on the next try; this flag keeps CallbackInitialize from running twice.
        if (!m_initialized) {
            m_callback->CallbackInitialize(deviceType);
            m_initialized = true;
        }
    }
    FireOnBeginImportDataSet();

    // Everything is read before anything is applied.
    DWORD dataSetState = 0;
    DWORD modifiedInDevice = 0;
    CRepository repository;
    // Each version added one field. A version 2 stream has the state but no modified flag, and the
    // adapter then keeps its own value for the flag.
    if (version >= 2)
        dataSetState = wrapper.ReadDWORD();
    if (version >= 3)
        modifiedInDevice = wrapper.ReadDWORD();
    if (version >= 4)
        repository.ReadFromStream(wrapper);
    // Taken after CallbackInitialize, so objects registered during that call are included.
    std::vector<IPersistence*> objects(m_objects.begin(), m_objects.end());
    // Version 0 expects a text for every object. Later ones use the smaller number: 5 stored texts
    // with 3 objects read 3, while 2 texts with 3 objects read 2 and leave the third object as it
    // is.
    const size_t objectCount = version == 0 ? objects.size() : std::min<size_t>(itemCount, objects.size());
    std::vector<_bstr_t> texts;
    for (size_t i = 0; i < objectCount; ++i)
        texts.push_back(wrapper.ReadString());
    const DWORD end = wrapper.GetDataSizeInBytes();
    wrapper.RestoreSeekPointer();
    CComPtr<IStream> cache = CStreamWrapper::CreateMemoryStream();
    // With start 16 and end 216, 200 bytes are copied. The copy keeps the stream's own bytes
    // instead of a new serialization.
    const DWORD copied = CopyStream(stream, cache, end - start);

    CAutoLock data(m_dataLock);
    // The objects parse their own texts; one that refuses its text puts the
    // ones before it back as they were.
    std::vector<_bstr_t> previous;
    try {
        for (size_t i = 0; i < objectCount; ++i) {
            // Saved before the object reads, so the failing object is restored as well: if the
            // second one throws, previous holds two texts and both are read back.
            previous.push_back(objects[i]->WriteToXML());
            objects[i]->ReadFromXML(texts[i]);
        }
    } catch (...) {
        CBaseException failure = ConvertCaughtException(kOperation);
        for (size_t i = 0; i < previous.size(); ++i) {
            try {
                objects[i]->ReadFromXML(previous[i]);
            } catch (...) {
                LogCaughtException(Tag(), kOperation);
            }
        }
        // Adapter, repository and published copy have not been touched at this point.
        throw failure;
    }
    m_adapter->SetDeviceType(deviceType);
    if (version >= 2)
        m_adapter->SetDataSetState(static_cast<EDataSetState>(dataSetState));
    if (version >= 3)
        m_adapter->SetIsModifiedInDevice(modifiedInDevice != 0);
    if (version >= 4) {
        repository.CopyItemsTo(m_repository);
        m_repository.ResetDirty();
    }
    m_adapter->ResetDirty();
    for (size_t i = 0; i < objectCount; ++i)
        objects[i]->ResetDirty();
    m_published = cache;
    m_publishedSize = copied;
    // After a first load the copy equals what the frame has stored. A later load replaces data
    // already in use and counts as unsaved, so the next Unlock asks for a save.
    m_dirty = !firstLoad;
}

// --- data-set events -----------------------------------------------------------

void CPersistenceManager::FireDataSetEvent(LONG event, const _bstr_t& operation)
{
    try {
        // A callback without this interface, or none at all, is skipped. A failing receiver is
        // logged and does not stop the load or save.
        if (auto* events = dynamic_cast<IDataSetEventCallback*>(m_callback))
            events->CallbackDataSetEvent(event);
    } catch (...) {
        LogCaughtException(Tag(), operation);
    }
}

void CPersistenceManager::FireOnBeginImportDataSet() { FireDataSetEvent(2, ZEL_LOCATION()); }
void CPersistenceManager::FireOnEndImportingDataSet() { FireDataSetEvent(3, ZEL_LOCATION()); }
void CPersistenceManager::FireOnBeginExportingDataSet() { FireDataSetEvent(4, ZEL_LOCATION()); }
void CPersistenceManager::FireOnEndExportingDataSet() { FireDataSetEvent(5, ZEL_LOCATION()); }
