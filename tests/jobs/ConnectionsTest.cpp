// Connections, the connection list and the job that lets go of closed
// connections.
#include "JobTestSupport.h"

#include "Connection.h"
#include "ConnectionList.h"
#include "JobDestroyConnection.h"
#include "PredicateConnectionClosed.h"
#include "ReferencePtr.h"

#include <thread>

using namespace jobtest;

namespace {

// A connection with a fixed reference that counts what is done to it.
class NamedConnection : public IConnection {
public:
    explicit NamedConnection(std::wstring reference) : m_reference(std::move(reference)) {}
    LONG AddRef() override { return ++refs; }
    LONG Release() override { return --refs; } // owned by the test
    CComPtr<IFdtCommunicationEvents> GetEventSink() override { return nullptr; }
    _bstr_t GetCommunicationReference() override { return _bstr_t(m_reference); }
    void SetProperty(const _bstr_t&, const _bstr_t&) override {}
    _bstr_t GetProperty(const _bstr_t&) override { return _bstr_t(L""); }
    void Optimize() override {}
    void EndOptimization() override { ++endings; }

    std::atomic<LONG> refs{1};
    int endings = 0;

private:
    std::wstring m_reference;
};

std::vector<std::wstring> References(IConnectionList& list)
{
    std::vector<_bstr_t> references;
    list.GetCommunicationReferences(references);
    std::vector<std::wstring> texts;
    for (const _bstr_t& r : references)
        texts.push_back(r.str());
    return texts;
}

TEST(ConnectionList, KeysIgnoreCaseAndKeepTheirOrder)
{
    NamedConnection two(L"B-two"), one(L"a-one"), three(L"C-three"), again(L"A-ONE");
    {
        CConnectionList list;
        for (NamedConnection* c : {&two, &one, &three})
            list.AddConnection(c);
        EXPECT_EQ(list.GetCount(), 3);
        EXPECT_TRUE(list.Contains(L"A-ONE"));
        EXPECT_FALSE(list.Contains(L"a-on"));
        // Key order, each reference as its connection holds it.
        EXPECT_EQ(References(list), (std::vector<std::wstring>{L"a-one", L"B-two", L"C-three"}));

        IConnection* found = list.Find(L"b-TWO");
        EXPECT_EQ(found, &two);
        EXPECT_EQ(two.refs, 3);
        found->Release();
        EXPECT_EQ(list.Find(L"unknown"), nullptr);

        // The same key replaces the earlier entry and lets go of it.
        list.AddConnection(&again);
        EXPECT_EQ(one.refs, 1);
        EXPECT_EQ(References(list), (std::vector<std::wstring>{L"A-ONE", L"B-two", L"C-three"}));

        // The empty reference takes the first entry; the caller gets the
        // list's reference.
        EXPECT_EQ(list.Remove(L""), &again);
        EXPECT_EQ(again.refs, 2);
        again.Release();
        EXPECT_EQ(list.Remove(L"c-THREE"), &three);
        three.Release();
        EXPECT_EQ(list.Remove(L"c-three"), nullptr);

        try {
            list.AddConnection(nullptr);
            ADD_FAILURE() << "no connection was accepted";
        } catch (const CBaseException& e) {
            EXPECT_EQ(e.GetErrorCode(), 551);
        }

        CConnectionList target;
        list.AddConnection(&three);
        list.MoveAllTo(target);
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(References(target), (std::vector<std::wstring>{L"B-two", L"C-three"}));
        EXPECT_EQ(three.refs, 2);
    }
    // The lists let go of what they still held.
    for (NamedConnection* c : {&two, &one, &three, &again})
        EXPECT_EQ(c->refs, 1);

    // Keys compare as UTF-16 code units: a character beyond the basic plane
    // (a surrogate pair) comes before U+FFFF.
    NamedConnection high(L"\U00010000"), bmp(L"\uFFFF");
    CConnectionList list;
    list.AddConnection(&bmp);
    list.AddConnection(&high);
    EXPECT_EQ(list.Remove(L""), &high);
    high.Release();
    EXPECT_EQ(CConnectionList().Remove(L""), nullptr);
}

TEST(Connection, ReachesItsRequesterFromEveryThread)
{
    FakeSink* sink = new FakeSink();
    auto connection = CReferencePtr<CConnection>::Adopt(new CConnection());
    // Never initialised: no sink, no reference, nothing registered.
    EXPECT_FALSE(connection->GetEventSink());
    EXPECT_EQ(connection->GetCommunicationReference().str(), L"");
    connection->EndOptimization();

    connection->Initialize(sink);
    std::wstring first = connection->GetCommunicationReference().str();
    ASSERT_EQ(first.size(), 36u);
    EXPECT_EQ(first.find_first_of(L"ABCDEF{}"), std::wstring::npos);
    EXPECT_EQ(sink->References(), 2u); // the table's reference

    connection->SetProperty(L"busAddress", L"1");
    connection->SetProperty(L"busAddress", L"2");
    EXPECT_EQ(connection->GetProperty(L"busAddress").str(), L"2");
    EXPECT_EQ(connection->GetProperty(L"BusAddress").str(), L"");

    IFdtCommunicationEvents* fetched = nullptr;
    std::thread other([&] { fetched = connection->GetEventSink().p; });
    other.join();
    EXPECT_EQ(fetched, static_cast<IFdtCommunicationEvents*>(sink));

    connection->Optimize();
    EXPECT_EQ(sink->References(), 3u); // kept for the optimising thread
    connection->EndOptimization();
    EXPECT_EQ(sink->References(), 2u);

    // Initialised again: a new reference, the properties gone, one entry.
    connection->Initialize(sink);
    EXPECT_NE(connection->GetCommunicationReference().str(), first);
    EXPECT_EQ(connection->GetProperty(L"busAddress").str(), L"");
    EXPECT_EQ(sink->References(), 2u);

    connection.Reset();
    EXPECT_EQ(sink->References(), 1u);
    sink->Release();
}

TEST(JobDestroyConnection, IsNeverTakenForAConnectionAndLetsGoOnItsThread)
{
    NamedConnection connection(L"ref");
    auto job = CReferencePtr<CJobDestroyConnection>::Adopt(new CJobDestroyConnection(nullptr));
    job->AddConnection(&connection);
    EXPECT_EQ(connection.refs, 2);
    for (const wchar_t* reference : {L"", L"ref"}) {
        PredicateConnectionClosed closed(reference, L"tag");
        EXPECT_FALSE(closed(job.Get())) << reference;
    }
    job->Execute();
    EXPECT_EQ(connection.refs, 2);
    job->SendResponse();
    EXPECT_EQ(connection.refs, 1);
    EXPECT_EQ(connection.endings, 1);

    // A job that was never answered still lets go.
    job->AddConnection(&connection);
    job.Reset();
    EXPECT_EQ(connection.refs, 1);
    EXPECT_EQ(connection.endings, 2);
}

} // namespace
