// The DTM's data set: the data-set lock protocol with the frame, the
// published copy (the live state serialised into memory), saving that copy
// into the frame's stream and loading a data set from it.
//
// Locks, always taken in this order: the lock-state lock (re-entrant per COM
// logical thread, pumping while it waits; the frame is called while it is
// held), then the data lock.
#pragma once

#include "CriticalSection.h"
#include "IPersistence.h"
#include "LogicalThreadLock.h"
#include "Repository.h"
#include "StorageHeader.h"

#include "platform/com/comptr.h"
#include "platform/com/stream.h"

#include <list>

class IContainerServices;
class IDTMBaseCallback;
class IDTMNotification;
class IDTMStatus;
class IInternalPersistenceAdapter;

class CPersistenceManager {
public:
    CPersistenceManager();
    // A lock still held is given back to the frame.
    virtual ~CPersistenceManager();
    // Gives a lock still held (or held for a deferred unlock) back to the
    // frame, while the container can still reach it.
    void GiveBackLock();

    // The five collaborators must outlive the manager.
    void Initialize(IDTMStatus* status, IDTMNotification* notification, IContainerServices* container, IDTMBaseCallback* callback,
                    IInternalPersistenceAdapter* adapter);
    // Objects are written and read in registration order; not owned.
    void AddPersistentObject(IPersistence* object);
    IRepository* GetRepository() { return &m_repository; }

    // True while a published copy waits for a save that clears it.
    bool IsDirty();
    void SetDirty();
    void ClearDirty();
    // Size of the published copy.
    DWORD GetDataSize();

    // One level of the data-set lock; the first level asks the frame.
    bool Lock();
    // The last level waits for the next save while a published copy is
    // unsaved (and asks the frame to save).
    void Unlock();
    // Held by us, and not reported locked by the frame.
    bool IsLocked();
    void SetForeignLock(bool locked);

    // requestSave needs the lock; force rebuilds the copy even unchanged.
    void Publish(bool requestSave, bool force);
    // A failed load changes nothing: the data set is parsed in full before
    // any of it is applied.
    void Load(IStream* stream);
    // Writes the published copy; a copy that does not arrive whole is a
    // failure, and then nothing counts as saved (dirty flag and deferred
    // unlock stay).
    void Save(IStream* stream, bool clearDirty);

private:
    void ExecuteUnlock();
    void HandleReadStream(IStream* stream);
    void ReadFromStream(IStream* stream);
    void WriteToStream(IStream* stream, bool clearDirty);
    void FireOnBeginImportDataSet();
    void FireOnEndImportingDataSet();
    void FireOnBeginExportingDataSet();
    void FireOnEndExportingDataSet();
    void FireDataSetEvent(LONG event, const _bstr_t& operation);
    void RequestSave();
    void NotifyParameterChanged();
    bool HasChanges();
    void Commit();
    void CopyCacheTo(IStream* stream, bool clearDirty);
    _bstr_t Tag();

    CStorageHeader m_header;
    bool m_foreignLock;
    std::list<IPersistence*> m_objects;
    DWORD m_lockCount;
    bool m_dirty;
    IDTMStatus* m_status;
    IDTMNotification* m_notification;
    IContainerServices* m_container;
    IDTMBaseCallback* m_callback;
    IInternalPersistenceAdapter* m_adapter;
    CRepository m_repository;
    Threading::CCriticalSection m_dataLock;
    bool m_pendingUnlock;
    Threading::CLogicalThreadLock m_lockStateLock;
    DWORD m_publishedSize;
    CComPtr<IStream> m_published;
    // The DTM's first initialisation ran (it registers the objects): a
    // first load that failed after it does not run it again.
    bool m_initialized;
};
