/*
 * Checks how a CPersistenceManager loads, publishes and saves a data set, both byte for byte and
 * through the calls it makes on a recording frame. The fixture wires the manager to fakes and
 * registers two text objects, whose texts close the stream after the device type, state, flag and
 * repository. Publish takes a copy of the current data, Save writes that copy, and Load reads a
 * stream into objects, status and repository. Frame locks depend on this: an Unlock with an
 * unsaved copy is put off until a Save has succeeded.
 */
#include "BaseException.h"
#include "InternalPersistenceAdapter.h"
#include "PersistenceManager.h"

#include "FrameFakes.h"
#include "RecordingLogger.h"
#include "StreamBytes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace doctest;

namespace {

const std::string kTypeXml = "<fdt:DtmDeviceType xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                             "<fdt:VersionInformation name='Zel MB Serial Sensor'/></fdt:DtmDeviceType>";

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// One repository item: the counted name, type word 3 (VT_I4), then the value as four bytes.
Bytes Item(const std::string& name, std::int32_t value) { return CountedText(name) + Bytes{0x03, 0x00} + Dword(static_cast<std::uint32_t>(value)); }

// A data set as this system writes it (version 4).
Bytes DataSetV4(std::uint32_t count, const std::vector<std::string>& texts, std::uint32_t state = 1, std::uint32_t flag = 1)
{
    // The count goes into the header as given and is not taken from texts. The repository holds
    // one item, ch.mode = 7, and the texts for the registered objects come last.
    Bytes bytes = Header(4, count) + CountedText(kTypeXml) + Dword(state) + Dword(flag) + Dword(1) + Item("ch.mode", 7);
    for (const std::string& text : texts)
        bytes = bytes + CountedText(text);
    return bytes;
}

// A stream that takes only part of what is written to it.
class ShortStream : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override
    {
        *read = 0;
        return S_OK;
    }
    // Reports S_OK although half the bytes are missing (5 asked for, 2 written), so only a caller
    // that compares the counts notices the failure.
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG count, ULONG* written) override
    {
        *written = count / 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override
    {
        if (position)
            position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

class PersistenceTest : public ::testing::Test {
protected:
    // Declared first, so the logger is in place before the other members are built and is removed
    // after they are destroyed.
    RecordingLogger logger;
    RecordingFrame frame;
    FakeStatus status;
    CDeviceType deviceType;
    CInternalPersistenceAdapter adapter;
    FakeCallback callback;
    TextObject first{L"one"};
    TextObject second{L"two"};
    // Declared last and so destroyed first, while the fakes and text objects it was given by
    // address still exist.
    std::unique_ptr<CPersistenceManager> manager = std::make_unique<CPersistenceManager>();

    // Also called by hand in tests that replace the manager: a new one knows neither the fakes nor
    // the objects until this has run.
    void SetUp() override
    {
        adapter.Connect(&status, &deviceType);
        manager->Initialize(&status, &frame, &frame, &callback, &adapter);
        // Registers the objects with whatever manager the member holds when the hook runs. The
        // order of registration is the order of their texts in the stream.
        callback.onInitialize = [this] {
            manager->AddPersistentObject(&first);
            manager->AddPersistentObject(&second);
        };
    }

    // What IDtm::InitNew does with a new DTM.
    void InitNew()
    {
        // The callback gets the type first and registers the objects, then the adapter gets it.
        // Publish comes last so that its copy contains both; with false as first argument it needs
        // no lock and sends the frame no SaveRequest.
        CDeviceType type(_bstr_t(kTypeXml.c_str()), &status);
        callback.CallbackInitialize(type);
        adapter.SetDeviceType(type);
        manager->Publish(false, true);
    }

    void Load(const Bytes& bytes)
    {
        CComPtr<IStream> stream = StreamOf(bytes);
        manager->Load(stream);
    }

    // Writes into a new stream, so the result holds this save alone. With clearDirty the manager
    // is clean afterwards and reports a change to the frame; without it the manager stays dirty.
    Bytes Save(bool clearDirty)
    {
        CComPtr<IStream> stream = CStreamWrapper::CreateMemoryStream();
        manager->Save(stream, clearDirty);
        return AllBytes(stream);
    }

    std::vector<std::wstring> Events() { return frame.Events(); }
};

using Calls = std::vector<std::wstring>;

} // namespace

TEST_F(PersistenceTest, PublishedCopyHasTheLayoutAndSavesByteForByte)
{
    status.dataSetState = DATASET_STATE_INVALID_MODIFIED;
    status.modifiedInDevice = true;
    InitNew();
    manager->GetRepository()->SetItem(L"b", _variant_t(2L, VT_I4));
    manager->GetRepository()->SetItem(L"a", _variant_t(1L, VT_I4));
    manager->Publish(false, false);
    // The 2 in the header counts the registered objects, the first Dword(2) is the state and the
    // last one the number of repository items. Those were set as b, a but are written in name
    // order.
    const Bytes expected = Header(4, 2) + CountedText(Narrow(adapter.GetDeviceTypeXml().str())) + Dword(2) + Dword(1) + Dword(2) + Item("a", 1) +
                           Item("b", 2) + CountedText("one") + CountedText("two");
    EXPECT_EQ(manager->GetDataSize(), expected.size());
    EXPECT_TRUE(manager->IsDirty());
    EXPECT_FALSE(first.IsDirty());

    EXPECT_EQ(Save(true), expected);
    EXPECT_EQ(Events(), (Calls{L"ParameterChanged"}));
    EXPECT_FALSE(manager->IsDirty());
    EXPECT_EQ(Save(true), expected) << "a second save writes the same bytes";
    EXPECT_EQ(Events(), (Calls{L"ParameterChanged"})) << "and reports no change";

    // Changes after the publication are not saved until published.
    first.Set(L"changed");
    EXPECT_EQ(Save(false), expected);
    EXPECT_EQ(callback.dataSetEvents, (std::vector<LONG>{4, 5, 4, 5, 4, 5}));
}

TEST_F(PersistenceTest, SaveWithoutClearingKeepsDirty)
{
    InitNew();
    Save(false);
    EXPECT_TRUE(manager->IsDirty());
    EXPECT_TRUE(Events().empty());
}

TEST_F(PersistenceTest, LoadThenSaveWritesBackTheBytesRead)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The form without header has neither state, flag nor repository. Saving after such a load
    // gives back that same form, not version 4.
    const Case cases[] = {
        {"version 4", DataSetV4(2, {"first", "second"})},
        {"without header", CountedText(kTypeXml) + CountedText("first") + CountedText("second")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager per case, since a second load into the same one would count as a reload
        // and be dirty.
        manager = std::make_unique<CPersistenceManager>();
        SetUp();
        CDeviceType().CopyTo(deviceType);
        Load(c.bytes);
        EXPECT_FALSE(manager->IsDirty()) << "a first load is clean";
        EXPECT_EQ(first.value, L"first");
        EXPECT_EQ(second.value, L"second");
        EXPECT_EQ(manager->GetDataSize(), c.bytes.size());
        EXPECT_EQ(Save(true), c.bytes);
    }
    EXPECT_EQ(callback.initializeCalls, 2);
}

// The header version tells which fields follow the type text: version 1 has none, 2 adds the
// state, 3 the flag and 4 the repository. Fields a version lacks are expected at their defaults.
// With N=1 one text is read and the second object keeps L"two"; with N=3 the third text has no
// object to go to and is dropped.
TEST_F(PersistenceTest, VersionTable)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::wstring first, second;
        EDataSetState state;
        bool modifiedInDevice;
        bool repositoryRead;
    };
    const Bytes type = CountedText(kTypeXml);
    const Case cases[] = {
        {"version 1, N=1 of two registered", Header(1, 1) + type + CountedText("A"), L"A", L"two", DATASET_STATE_DEFAULT, false, false},
        {"version 2", Header(2, 2) + type + Dword(3) + CountedText("A") + CountedText("B"), L"A", L"B", DATASET_STATE_ALL_DATA_LOADED,
         false, false},
        {"version 3", Header(3, 2) + type + Dword(1) + Dword(1) + CountedText("A") + CountedText("B"), L"A", L"B",
         DATASET_STATE_VALID_MODIFIED, true, false},
        {"N above the registered count", DataSetV4(3, {"A", "B", "C"}), L"A", L"B", DATASET_STATE_VALID_MODIFIED, true, true},
        // Written by a newer DTM: read like version 4.
        {"version 9", Header(9, 2) + type + Dword(2) + Dword(1) + Dword(1) + Item("ch.mode", 7) + CountedText("A") + CountedText("B"), L"A",
         L"B", DATASET_STATE_INVALID_MODIFIED, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager = std::make_unique<CPersistenceManager>();
        // Assigned in place: the values of the previous case are wiped, while the addresses used
        // by the adapter and the initialise hook stay valid.
        first = TextObject(L"one");
        second = TextObject(L"two");
        status = FakeStatus();
        CDeviceType().CopyTo(deviceType);
        SetUp();
        Load(c.bytes);
        EXPECT_EQ(first.value, c.first);
        EXPECT_EQ(second.value, c.second);
        EXPECT_EQ(status.dataSetState, c.state);
        EXPECT_EQ(status.modifiedInDevice, c.modifiedInDevice);
        EXPECT_EQ(c.repositoryRead, [&] {
            try {
                return manager->GetRepository()->GetItem(L"ch.mode").lVal == 7;
            } catch (const std::exception&) {
                return false;
            }
        }());
    }
}

TEST_F(PersistenceTest, StreamHandedOverAtItsEndIsReadFromTheStart)
{
    const Bytes bytes = DataSetV4(2, {"A", "B"});
    CComPtr<IStream> stream = StreamOf(bytes);
    SeekTo(stream, bytes.size());
    manager->Load(stream);
    EXPECT_EQ(first.value, L"A");
    EXPECT_EQ(PositionOf(stream), bytes.size());
}

TEST_F(PersistenceTest, ReloadIsDirtyFirstLoadIsNot)
{
    InitNew();
    Save(true);
    ASSERT_FALSE(manager->IsDirty());
    Load(DataSetV4(2, {"A", "B"}));
    EXPECT_TRUE(manager->IsDirty());
    EXPECT_EQ(callback.initializeCalls, 1) << "a reload does not initialise again";
    EXPECT_EQ(callback.dataSetEvents, (std::vector<LONG>{4, 5, 2, 3}));
}

// What a load could change starts with values unlike those in the streams: texts one and two, the
// default state and ch.mode = 1, against A, B, 3 and 7. A partial load would therefore show.
TEST_F(PersistenceTest, FailedLoadAppliesNothing)
{
    InitNew();
    manager->GetRepository()->SetItem(L"ch.mode", _variant_t(1L, VT_I4));
    manager->Publish(false, false);
    const Bytes before = Save(true);
    const Bytes good = DataSetV4(2, {"A", "B"}, 3, 1);
    struct Case {
        const char* name;
        Bytes bytes;
        WORD code;
    };
    // The last text, B, takes 6 bytes (count 4, character 2), so end - 6 cuts it off whole and a
    // false count can replace it. Both texts take 12 bytes and the item 24, so size - 30 leaves 6
    // bytes of the item: the name's count of 14 and one character. Code 522 is expected for a
    // broken stream, 550 for an object refusing its text.
    const Case cases[] = {
        {"cut inside the second text", Bytes(good.begin(), good.end() - 1), 522},
        {"second text longer than the stream", Bytes(good.begin(), good.end() - 6) + Dword(1000) + Bytes{'B', 0}, 522},
        {"second text of odd length", Bytes(good.begin(), good.end() - 6) + Dword(1) + Bytes{'B', 0}, 522},
        {"cut inside the repository", Bytes(good.begin(), good.begin() + good.size() - 30), 522},
        {"object refuses its text", DataSetV4(2, {"A", "bad"}, 3, 1), 550},
        {"object refuses the first text", DataSetV4(2, {"bad", "B"}, 3, 1), 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Load(c.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const CBaseException& e) {
            EXPECT_EQ(e.GetErrorCode(), c.code);
            EXPECT_NE(e.GetLocation().str().find(L"CPersistenceManager::ReadFromStream"), std::wstring::npos);
        }
        // Holds even where only the second text is refused: the good text A before it must not
        // reach the first object, so checking has to come before applying.
        EXPECT_EQ(first.value, L"one");
        EXPECT_EQ(second.value, L"two");
        EXPECT_EQ(status.dataSetState, DATASET_STATE_DEFAULT);
        EXPECT_EQ(manager->GetRepository()->GetItem(L"ch.mode").lVal, 1);
        EXPECT_FALSE(manager->IsDirty());
        EXPECT_EQ(Save(true), before) << "the published copy is untouched";
    }
}

TEST_F(PersistenceTest, RefusedDeviceTypeAndZombie)
{
    callback.acceptedName = L"other";
    try {
        Load(DataSetV4(2, {"A", "B"}));
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 575);
    }
    EXPECT_EQ(callback.initializeCalls, 0);
    EXPECT_EQ(callback.dataSetEvents, (std::vector<LONG>{3})) << "the end-import hook runs anyway";

    callback.acceptedName = L"Zel MB Serial Sensor";
    status.state = DTM_STATE_ZOMBIE;
    try {
        Load(DataSetV4(2, {"A", "B"}));
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 525);
        EXPECT_EQ(e.GetMessage().str(), L"Reload in state Zombie not allowed!");
    }
}

TEST_F(PersistenceTest, NestedLocksAfterALoadTouchTheFrameOnce)
{
    // Only the outermost Lock and Unlock reach the frame. A first load leaves nothing unsaved, so
    // the last Unlock can release at once.
    Load(DataSetV4(2, {"A", "B"}));
    EXPECT_TRUE(manager->Lock());
    EXPECT_TRUE(manager->Lock());
    EXPECT_TRUE(manager->IsLocked());
    manager->Unlock();
    manager->Unlock();
    EXPECT_FALSE(manager->IsLocked());
    EXPECT_EQ(Events(), (Calls{L"LockDataSet", L"UnlockDataSet"}));
}

TEST_F(PersistenceTest, UnlockWaitsForTheNextSave)
{
    InitNew();
    ASSERT_TRUE(manager->Lock());
    first.Set(L"changed");
    manager->Publish(true, false);
    manager->Unlock();
    // The first SaveRequest comes from Publish, the second from Unlock, which finds the copy
    // unsaved and keeps the frame's lock instead of releasing it.
    EXPECT_EQ(Events(), (Calls{L"LockDataSet", L"SaveRequest", L"SaveRequest"}));
    EXPECT_TRUE(manager->IsLocked());

    // In the deferred state a lock costs the frame nothing; the following
    // unlock defers again.
    frame.Clear();
    EXPECT_TRUE(manager->Lock());
    manager->Unlock();
    EXPECT_EQ(Events(), (Calls{L"SaveRequest"}));

    frame.Clear();
    Save(true);
    EXPECT_EQ(Events(), (Calls{L"ParameterChanged", L"UnlockDataSet"}));
    EXPECT_FALSE(manager->IsLocked());
}

TEST_F(PersistenceTest, FrameThatSavesInsideTheSaveRequestIsUnlockedAtOnce)
{
    InitNew();
    Save(true);
    frame.Clear();
    frame.onSaveRequest = [this] { Save(true); };
    ASSERT_TRUE(manager->Lock());
    first.Set(L"changed");
    manager->Publish(true, false);
    manager->Unlock();
    // One SaveRequest, not two: the save inside Publish has left nothing unsaved for Unlock to
    // wait for.
    EXPECT_EQ(Events(), (Calls{L"LockDataSet", L"SaveRequest", L"ParameterChanged", L"UnlockDataSet"}));
}

TEST_F(PersistenceTest, PublishRules)
{
    InitNew();
    Save(true);
    frame.Clear();

    first.Set(L"changed");
    manager->Publish(true, false);
    EXPECT_TRUE(Events().empty()) << "no lock: nothing published";
    EXPECT_TRUE(logger.Contains(L"Publish was called without having a lock!"));
    EXPECT_FALSE(manager->IsDirty());

    ASSERT_TRUE(manager->Lock());
    // A foreign lock overrides the manager's own: IsLocked turns false and Publish offers nothing.
    // The own lock survives it, as the later Publish calls work without another Lock.
    manager->SetForeignLock(true);
    EXPECT_FALSE(manager->IsLocked());
    manager->Publish(true, false);
    EXPECT_EQ(Events(), (Calls{L"LockDataSet"})) << "the frame holds the data set";
    manager->SetForeignLock(false);

    frame.Clear();
    first.ResetDirty();
    manager->Publish(true, false);
    EXPECT_TRUE(Events().empty()) << "nothing changed, nothing unsaved";

    first.Set(L"again");
    manager->Publish(true, false);
    const DWORD size = manager->GetDataSize();
    // Nothing has changed since the call before; the SaveRequest is sent because that copy is
    // still unsaved, and its size stays the same.
    manager->Publish(true, false);
    EXPECT_EQ(Events(), (Calls{L"SaveRequest", L"SaveRequest"})) << "an unsaved copy is offered again";
    EXPECT_EQ(manager->GetDataSize(), size);
}

TEST_F(PersistenceTest, RefusedUnlockIsReported)
{
    Load(DataSetV4(2, {"A", "B"}));
    // When the frame refuses, the manager still counts itself unlocked and passes an error text to
    // the frame.
    frame.unlockAnswer = false;
    ASSERT_TRUE(manager->Lock());
    manager->Unlock();
    EXPECT_FALSE(manager->IsLocked());
    EXPECT_EQ(Events(), (Calls{L"LockDataSet", L"UnlockDataSet",
                                L"Error:DataSet cannot be unlocked. Please ask the administrator to clean up the database."}));
    frame.lockAnswer = false;
    EXPECT_FALSE(manager->Lock());
}

TEST_F(PersistenceTest, FailedSaveReportsNothingSaved)
{
    InitNew();
    ASSERT_TRUE(manager->Lock());
    manager->Unlock(); // deferred: the copy is unsaved
    frame.Clear();
    ShortStream shortStream;
    try {
        // clearDirty is true, but the short write fails first: the copy stays dirty, the deferred
        // unlock stays pending and the frame hears nothing. The complete save afterwards makes up
        // for it.
        manager->Save(&shortStream, true);
        FAIL();
    } catch (const CBaseException& e) {
        EXPECT_EQ(e.GetErrorCode(), 522);
        EXPECT_NE(e.GetLocation().str().find(L"CPersistenceManager::WriteToStream"), std::wstring::npos);
    }
    EXPECT_TRUE(manager->IsDirty());
    EXPECT_TRUE(manager->IsLocked());
    EXPECT_TRUE(Events().empty());
    Save(true);
    EXPECT_EQ(Events(), (Calls{L"ParameterChanged", L"UnlockDataSet"}));
}

TEST_F(PersistenceTest, DestroyedWithALockHeldGivesItBack)
{
    Load(DataSetV4(2, {"A", "B"}));
    ASSERT_TRUE(manager->Lock());
    // The destructor releases the frame's lock and logs the missing unlock. Nothing is unsaved
    // after a first load, so no SaveRequest appears.
    manager.reset();
    EXPECT_EQ(Events(), (Calls{L"LockDataSet", L"UnlockDataSet"}));
    EXPECT_TRUE(logger.Contains(L"Missing UnlockDataSet!"));
}
