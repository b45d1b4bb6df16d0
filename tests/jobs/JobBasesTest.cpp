// The job bases with a handler of the test's own: how connect jobs answer
// and with which sink call, how failures become documents, and how scans
// read their request, fail, and are cancelled.
#include "JobTestSupport.h"

#include "ConnectionList.h"
#include "JobConnectBase.h"
#include "JobScanBase.h"
#include "ReferencePtr.h"

#include <stdexcept>

using namespace jobtest;

namespace {

// The tag expected in error documents that the base builds itself. It has to match what FakeOwner
// answers from GetTag, which FakeEnvironment passes on.
const wchar_t* const kTag = L"Zel Comm Port";

// The handler as the jobs see it; answers are kept until Deliver.
class FakeEnvironment : public IJobEnvironment {
public:
    // Lets go of answers that were not delivered, as when an ASSERT leaves the test early. The
    // body runs before the members are destroyed, so a job released here can still reach the
    // connection list and the owner.
    ~FakeEnvironment() override
    {
        for (CCommonJobBase* job : finished)
            job->Release();
    }
    IConnectionList* GetConnectionList() override { return &list; }
    IDTMStatus* GetDTMStatus() override { return owner; }
    void JobFinished(CCommonJobBase* job) override
    {
        // The job is kept by a reference of the environment's own, because the test may drop its
        // pointer before Deliver. The answer is deliberately not sent here: tests can look at the
        // state between the end of Execute and the response.
        job->AddRef();
        finished.push_back(job);
    }
    _bstr_t GetTag() override { return owner ? owner->GetTag() : _bstr_t(L""); }
    void CloseConnection(const _bstr_t&) override {}
    void Deliver()
    {
        for (CCommonJobBase* job : finished) {
            // Sending comes before the release, since that release may destroy the job. Clearing
            // the list afterwards keeps the destructor from releasing the same jobs a second time.
            job->SendResponse();
            job->Release();
        }
        finished.clear();
    }

    CConnectionList list;
    FakeOwner ownerObject;
    FakeOwner* owner = &ownerObject;
    std::vector<CCommonJobBase*> finished;
};

// A connect job whose work is a function given by the test, so one class covers success, a chosen
// parent version and exceptions of different types. What the function throws passes through
// DoExecute into the base, whose handling is what is being tested. Initialize and the
// using-declaration open the base's methods to the lambdas outside the class.
class TestConnectJob : public CJobConnectBase {
public:
    using Work = std::function<void(TestConnectJob&, SchemaVersion&)>;
    TestConnectJob(IJobEnvironment* environment, Work work) : CJobConnectBase(environment), m_work(std::move(work)) {}
    void Initialize(const _bstr_t& invokeId, IFdtCommunicationEvents* sink) { InitializeBase(invokeId, sink); }
    using CJobConnectBase::SetResponse;

protected:
    void DoExecute(SchemaVersion& version) override { m_work(*this, version); }

private:
    Work m_work;
};

// The scan counterpart of TestConnectJob. The owner is handed over separately from the
// environment, which lets the last test leave it out while the environment still has one.
class TestScanJob : public CJobScanBase {
public:
    using Work = std::function<void(TestScanJob&)>;
    TestScanJob(IJobEnvironment* environment, IDTMNotification* owner, Work work) : CJobScanBase(environment, owner), m_work(std::move(work)) {}
    void Initialize(const _bstr_t& invokeId, const _bstr_t& request, bool cancellable) { InitializeBase(invokeId, request, cancellable); }
    using CJobScanBase::SetResponse;

protected:
    void DoExecute() override { m_work(*this); }

private:
    Work m_work;
};

TEST(JobConnectBase, AnswersAndFailures)
{
    // Already a complete error document. Thrown inside a CBaseException it must reach the
    // requester unchanged, not wrapped in a second one.
    const std::wstring fdtError = L"<FDT><CommunicationError communicationError='busy'/></FDT>";
    // The kind is the sink call expected: connect2 needs both a sink that offers the second
    // interface and a parent version with some part set. Listed tells whether the connection must
    // be in the environment's list afterwards.
    struct Case {
        const char* what;
        bool offersEvents2;
        TestConnectJob::Work work;
        const wchar_t* kind;
        bool listed;
    } cases[] = {
        {"success without a parent version, second sink offered", true,
         [](TestConnectJob& job, SchemaVersion&) { job.SetResponse(true, L"<done/>"); }, L"connect", true},
        {"success with a parent version", true,
         [](TestConnectJob& job, SchemaVersion& v) {
             // The build number is left alone, so the ParentVersion document must show major 1,
             // minor 2 and build 0.
             v.major = 1;
             v.minor = 2;
             job.SetResponse(true, L"<done/>");
         },
         L"connect2", true},
        {"parent version, but only the first sink", false,
         [](TestConnectJob& job, SchemaVersion& v) {
             // One part of the version is enough to count as set. The sink lacks the second
             // interface here, so the plain connect call is still the right one.
             v.build = 7;
             job.SetResponse(true, L"<done/>");
         },
         L"connect", true},
        {"an FDT communication error thrown", false,
         [&](TestConnectJob&, SchemaVersion&) { throw CBaseException(L"here", 563, _bstr_t(fdtError)); }, L"connect",
         false},
        {"anything else thrown", false, [](TestConnectJob&, SchemaVersion&) { throw std::runtime_error("broken"); },
         L"connect", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEnvironment environment;
        FakeSink* sink = new FakeSink(c.offersEvents2);
        {
            // The inner block drops the test's pointer to the job before the sink's references are
            // counted; with the job alive the counts below could include what it holds.
            auto job = CReferencePtr<TestConnectJob>::Adopt(new TestConnectJob(&environment, c.work));
            job->Initialize(L"i1", sink);
            job->Execute();
            ASSERT_EQ(environment.finished.size(), 1u); // answered exactly once
            // Up to this point the sink has heard nothing from the test's side: the job is
            // finished and waits in the environment. Deliver sends the response and releases the
            // environment's reference.
            environment.Deliver();
        }
        auto events = sink->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        EXPECT_EQ(events[0].invokeId, L"i1");
        EXPECT_EQ(environment.list.GetCount(), c.listed ? 1 : 0);
        // Turned into a std::wstring because comparing two wide literals directly would compare
        // their addresses.
        if (std::wstring(c.kind) == L"connect2") {
            EXPECT_EQ(Shape(events[0].parent), L"x-schema:FDTConnectResponseSchema.xml ParentVersion");
            EXPECT_EQ(Select(events[0].parent, L"//dtmInfo:FDTVersion/@major"), L"1");
            EXPECT_EQ(Select(events[0].parent, L"//dtmInfo:FDTVersion/@minor"), L"2");
            EXPECT_EQ(Select(events[0].parent, L"//dtmInfo:FDTVersion/@build"), L"0");
        }
        // The two failing cases are told apart by the letters FDT in their description. Renaming a
        // case, or adding a failing one that mentions FDT, changes which expectations it meets.
        if (c.listed) {
            EXPECT_EQ(events[0].text, L"<done/>");
            EXPECT_EQ(sink->References(), 3u); // the table's and the response worker's
        } else if (std::string(c.what).find("FDT") != std::string::npos) {
            EXPECT_EQ(events[0].text, fdtError);
        } else {
            EXPECT_EQ(Shape(events[0].text), L"x-schema:DTMCommunicationErrorSchema fdt:CommunicationError");
            EXPECT_EQ(Select(events[0].text, L"//@communicationError"), L"unknownError");
            EXPECT_EQ(Select(events[0].text, L"//@tag"), kTag);
            EXPECT_EQ(Select(events[0].text, L"//@errorCode"), L"(none)");
            EXPECT_EQ(sink->References(), 1u); // the failed connection is gone with its job
        }
        sink->Release();
    }

    FakeEnvironment environment;
    // The job has no work, and an empty std::function throws when called. That is fine as long as
    // this job is just initialised and not executed.
    auto job = CReferencePtr<TestConnectJob>::Adopt(new TestConnectJob(&environment, nullptr));
    FakeSink* sink = new FakeSink();
    // One pair lacks the invoke id, the other the sink, and both must give 551. The first pair
    // names its type so that the compiler can deduce the type of the list.
    for (auto [invokeId, requester] : {std::pair<const wchar_t*, IFdtCommunicationEvents*>{L"", sink}, {L"i2", nullptr}}) {
        try {
            job->Initialize(invokeId, requester);
            ADD_FAILURE() << "accepted";
        } catch (const CBaseException& e) {
            EXPECT_EQ(e.GetErrorCode(), 551);
        }
    }
    // A refused Initialize must not have kept a reference to the sink; the one left is the test's
    // own.
    EXPECT_EQ(sink->References(), 1u);
    sink->Release();
}

TEST(JobScanBase, ReadsItsRequest)
{
    FakeEnvironment environment;
    auto job = CReferencePtr<TestScanJob>::Adopt(new TestScanJob(&environment, environment.owner, nullptr));
    job->Initialize(L"s1",
                    L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><ScanRequest fdt:busCategory='cat' scanMode='allAddresses'>"
                    L"<BusAddressRange busAddressBegin='1' busAddressEnd='0x20'/><BusAddressRange busAddressBegin='a' busAddressEnd=''/>"
                    L"</ScanRequest></FDT>",
                    true);
    EXPECT_EQ(job->GetScanMode(), CJobScanBase::kScanModeAllAddresses);
    EXPECT_EQ(job->GetBusCategory().str(), L"cat");
    ASSERT_EQ(job->GetAddressRanges().size(), 2u);
    // Range limits stay as the text of the request: 0x20 is not converted, and neither the letter
    // a nor an empty end is refused at this stage.
    EXPECT_EQ(job->GetAddressRanges()[0]->end.str(), L"0x20");
    EXPECT_EQ(job->GetAddressRanges()[1]->begin.str(), L"a");
    // Scan modes are compared with regard to case: allAddresses is known, AllAddresses counts as
    // no mode.
    for (auto [mode, expected] : {std::pair<const wchar_t*, LONG>{L"openGUI", CJobScanBase::kScanModeOpenGui},
                                  {L"AllAddresses", CJobScanBase::kScanModeNone}}) {
        // The same job is initialised again on purpose. The two address ranges of the first
        // request must be gone, not added to.
        job->Initialize(L"s1", std::wstring(L"<FDT><ScanRequest scanMode='") + mode + L"'/></FDT>", true);
        EXPECT_EQ(job->GetScanMode(), expected);
        EXPECT_TRUE(job->GetAddressRanges().empty());
    }
    // An empty request is allowed and means a scan without mode or bus category, unlike one that
    // is present but does not parse, which gives 526 below.
    job->Initialize(L"s1", L"", true);
    EXPECT_EQ(job->GetScanMode(), CJobScanBase::kScanModeNone);
    EXPECT_EQ(job->GetBusCategory().str(), L"");

    for (auto [invokeId, request, code] : {std::tuple<const wchar_t*, const wchar_t*, WORD>{L"", L"", 551}, {L"s1", L"<FDT", 526}}) {
        try {
            job->Initialize(invokeId, request, true);
            ADD_FAILURE() << "accepted";
        } catch (const CBaseException& e) {
            EXPECT_EQ(e.GetErrorCode(), code);
        }
    }
}

TEST(JobScanBase, FailuresAndCancelledScans)
{
    // Answered tells whether the job must reach JobFinished, response is the text the owner then
    // gets, and errors counts the messages the owner receives. A failure without scan mode answers
    // with an empty topology document, a failure with allAddresses with an empty text. The thrown
    // integers show that the base also catches what is no std::exception.
    struct Case {
        const char* what;
        const wchar_t* request;
        bool cancellable;
        TestScanJob::Work work;
        bool answered;
        const wchar_t* response;
        std::size_t errors;
    } cases[] = {
        {"a failed scan without scan mode", L"", true, [](TestScanJob&) { throw 42; }, true,
         L"<?xml version='1.0' ?><TopologyScan xmlns='x-schema:DTMTopologyScanSchema.xml'/>", 1},
        {"a failed scan of all addresses", L"<FDT><ScanRequest scanMode='allAddresses'/></FDT>", true,
         [](TestScanJob&) { throw std::runtime_error("x"); }, true, L"", 1},
        {"a scan cancelled while it runs", L"", true,
         [](TestScanJob& job) {
             // The work runs inside Execute, while this scan is the current one. Another invoke id
             // must leave it running; its own id cancels it, and the result set afterwards must
             // not be answered.
             EXPECT_FALSE(CJobScanBase::CancelCurrentScan(L"other"));
             EXPECT_TRUE(CJobScanBase::CancelCurrentScan(L"s1"));
             job.SetResponse(L"found");
         },
         false, L"", 0},
        {"a scan cancelled before it failed", L"", true,
         [](TestScanJob&) {
             // Cancelled first and failed second: neither the answer nor the error message may
             // reach the owner, hence zero errors although the work throws.
             CJobScanBase::CancelCurrentScan(L"s1");
             throw 1;
         },
         false, L"", 0},
        {"a scan that cannot be cancelled", L"", false,
         [](TestScanJob& job) {
             // A scan that is not cancellable cannot be found under its own invoke id, so the call
             // reports false and the answer goes out as usual.
             EXPECT_FALSE(CJobScanBase::CancelCurrentScan(L"s1"));
             job.SetResponse(L"found");
         },
         true, L"found", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeEnvironment environment;
        auto job = CReferencePtr<TestScanJob>::Adopt(new TestScanJob(&environment, environment.owner, c.work));
        job->Initialize(L"s1", c.request, c.cancellable);
        job->Execute();
        // Holds for the throwing cases too: a scan that stayed registered would let a later cancel
        // hit a job that is already over.
        EXPECT_FALSE(CJobScanBase::CancelCurrentScan(L"s1")); // no longer the current scan
        EXPECT_EQ(environment.finished.size(), c.answered ? 1u : 0u);
        environment.Deliver();
        auto scans = environment.ownerObject.Scans();
        ASSERT_EQ(scans.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(scans[0].second, c.response);
        }
        auto errors = environment.ownerObject.Errors();
        ASSERT_EQ(errors.size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(errors[0], L"Channel scan operation failed");
        }
    }

    // Without an owner nothing is done or answered.
    FakeEnvironment environment;
    // Declared ahead of the job, whose lambda refers to it, so that it outlives the job.
    bool ran = false;
    auto job = CReferencePtr<TestScanJob>::Adopt(new TestScanJob(&environment, nullptr, [&](TestScanJob&) { ran = true; }));
    job->Initialize(L"s1", L"", true);
    job->Execute();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(environment.finished.empty());
}

} // namespace
