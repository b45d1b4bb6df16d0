// Request items and the response buffer: which answer pairs with which
// waiter, answers kept for later, one waiter at a time, and the ways a wait
// ends.
#include "RequestItem.h"
#include "ResponseBuffer.h"

#include "tests/foundation/TestThreads.h"

#include "tests/support/virtualclock.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Builds completed items to serve as answers, hands them to a CResponseBuffer and reads the
// outcome from the wait's return code and from the item the waiter passed in. Waits with a
// time-out of 0 run on the test's own thread. Where a wait must block, a TestThread makes it, and
// AwaitWaiter holds the test back until that thread is inside the buffer. The thread lives in an
// inner block, and its result is checked only after that block ends.
RequestItem Answered(const wchar_t* invokeId, LONG kind, const wchar_t* response)
{
    RequestItem item(kind, invokeId, L"<request/>", false);
    item.SetResponse(response);
    return item;
}

// Waits (real time, bounded) until a thread waits in the buffer.
void AwaitWaiter(CResponseBuffer& buffer)
{
    for (int i = 0; i < 5000 && !buffer.IsWaiting(); ++i)
        Sleep(1);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(buffer.IsWaiting());
}

TEST(RequestItem, MatchesTheWantedItem)
{
    // Wanted kind 3 leaves the decision to the id: empty takes anything, otherwise the ids must be
    // equal. With wanted kind 2 an equal kind is enough, even for "x" against "y", and an empty id
    // does not let kind 1 through.
    struct Case {
        const wchar_t* wantedId;
        LONG wantedKind;
        const wchar_t* candidateId;
        LONG candidateKind;
        bool matches;
    } cases[] = {
        {L"", 3, L"x", 2, true},   // a waiter without id takes any answer
        {L"", 3, L"", 0, true},
        {L"x", 3, L"x", 0, true},  // the same invoke id
        {L"x", 3, L"X", 0, false}, // compared exactly
        {L"x", 3, L"y", 2, false},
        {L"x", 2, L"y", 2, true},  // a wanted kind
        {L"", 2, L"y", 2, true},
        {L"", 2, L"y", 1, false},
    };
    for (const Case& c : cases) {
        RequestItem wanted(c.wantedKind, c.wantedId, L"", false);
        RequestItem candidate(c.candidateKind, c.candidateId, L"", false);
        // The candidate is asked and the waiter's item is the argument; the wildcards count on the
        // wanted side.
        EXPECT_EQ(candidate.Matches(wanted), c.matches) << c.wantedId << "/" << c.wantedKind << " vs " << c.candidateId << "/"
                                                        << c.candidateKind;
    }

    RequestItem item(2, L"id", L"<r/>", true);
    item.SetResponse(L"<a/>");
    RequestItem copy(item);
    EXPECT_EQ(copy.GetText().str(), L"<a/>");
    EXPECT_EQ(copy.GetRequest().str(), L"<r/>");
    EXPECT_EQ(copy.GetInvokeId().str(), L"id");
    EXPECT_TRUE(copy.IsCompleted() && copy.GetKeep() && !copy.IsAborted());
    EXPECT_EQ(copy.GetKind(), 2);
    // Aborting also completes the item and empties its text, so IsAborted must be asked to tell it
    // from an empty answer.
    copy.SetAborted();
    EXPECT_TRUE(copy.IsAborted() && copy.IsCompleted());
    EXPECT_EQ(copy.GetText().str(), L"");
    RequestItem waiting;
    EXPECT_EQ(waiting.GetKind(), RequestItem::KindAny);
    EXPECT_FALSE(waiting.IsCompleted());
}

TEST(ResponseBuffer, KeepsAnswersForLaterWaitsInArrivalOrder)
{
    CResponseBuffer buffer;
    EXPECT_FALSE(buffer.AddResponse(nullptr));
    EXPECT_TRUE(buffer.AddResponse(new RequestItem(Answered(L"x", 2, L"<first/>"))));
    EXPECT_TRUE(buffer.AddResponse(new RequestItem(Answered(L"y", 2, L"<other/>"))));
    EXPECT_TRUE(buffer.AddResponse(new RequestItem(Answered(L"x", 2, L"<second/>"))));

    RequestItem y(RequestItem::KindAny, L"y", L"", false);
    // The answer for y arrived second, so the search has to pass over the older one for x.
    EXPECT_EQ(buffer.WaitForResponse(y, 0), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(y.GetText().str(), L"<other/>");
    RequestItem x(RequestItem::KindAny, L"x", L"", false);
    EXPECT_EQ(buffer.WaitForResponse(x, 0), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(x.GetText().str(), L"<first/>");

    // The oldest kept answer of an id goes; the others stay.
    buffer.AddResponse(new RequestItem(Answered(L"x", 2, L"<third/>")));
    // Delivered answers have left the buffer, so x has <second/> and <third/> here; one call
    // removes only <second/>.
    buffer.RemoveResponse(L"x");
    EXPECT_EQ(buffer.GetCount(), 1u);
    RequestItem any;
    EXPECT_EQ(buffer.WaitForResponse(any, 0), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(any.GetText().str(), L"<third/>");
    buffer.AddResponse(new RequestItem(Answered(L"z", 2, L"<z/>")));
    buffer.Clear();
    EXPECT_EQ(buffer.GetCount(), 0u);
}

TEST(ResponseBuffer, OneWaiterAtATime)
{
    CResponseBuffer buffer;
    RequestItem mine(RequestItem::KindAny, L"mine", L"", false);
    std::atomic<LONG> result{-1};
    {
        TestThread waiter([&] { result = buffer.WaitForResponse(mine, INFINITE); });
        // Without this the second wait below could come first and block for good.
        AwaitWaiter(buffer);
        RequestItem second(RequestItem::KindAny, L"second", L"", false);
        // The refusal comes at once despite INFINITE; a second waiter is not queued.
        EXPECT_EQ(buffer.WaitForResponse(second, INFINITE), CResponseBuffer::WaitBusy);
        EXPECT_TRUE(buffer.IsWaiting()); // the first waiter is untouched
        // An answer for another id is kept; the waiter's own ends the wait.
        buffer.AddResponse(new RequestItem(Answered(L"second", 2, L"<s/>")));
        EXPECT_TRUE(buffer.IsWaiting());
        buffer.AddResponse(new RequestItem(Answered(L"mine", 2, L"<m/>")));
    }
    EXPECT_EQ(result.load(), CResponseBuffer::WaitDelivered);
    EXPECT_EQ(mine.GetText().str(), L"<m/>");
    // The one left is <s/>; <m/> went to the waiter.
    EXPECT_EQ(buffer.GetCount(), 1u);
}

TEST(ResponseBuffer, DisablingEndsWaitsAndDropsAnswers)
{
    CResponseBuffer buffer;
    RequestItem mine(RequestItem::KindAny, L"mine", L"", false);
    std::atomic<LONG> result{-1};
    {
        TestThread waiter([&] { result = buffer.WaitForResponse(mine, INFINITE); });
        // Disabling must meet a thread already waiting; a wait begun afterwards is the separate
        // case further down.
        AwaitWaiter(buffer);
        buffer.SetEnabled(false);
    }
    EXPECT_EQ(result.load(), CResponseBuffer::WaitAborted);
    EXPECT_FALSE(buffer.IsWaiting());
    EXPECT_FALSE(buffer.AddResponse(new RequestItem(Answered(L"mine", 2, L"<late/>"))));
    EXPECT_EQ(buffer.GetCount(), 0u);
    RequestItem again(RequestItem::KindAny, L"mine", L"", false);
    EXPECT_EQ(buffer.WaitForResponse(again, INFINITE), CResponseBuffer::WaitAborted);

    // An answer kept before the buffer was disabled is still handed out.
    CResponseBuffer kept;
    kept.AddResponse(new RequestItem(Answered(L"k", 2, L"<k/>")));
    kept.SetEnabled(false);
    RequestItem k(RequestItem::KindAny, L"k", L"", false);
    // Kept answers are looked up before the disabled state ends the wait.
    EXPECT_EQ(kept.WaitForResponse(k, INFINITE), CResponseBuffer::WaitDelivered);
    kept.SetEnabled(true);
    RequestItem none(RequestItem::KindAny, L"none", L"", false);
    // Time-out rather than abort shows that enabling again restores normal waits.
    EXPECT_EQ(kept.WaitForResponse(none, 0), CResponseBuffer::WaitTimeout);
}

TEST(ResponseBuffer, TimeOutLeavesNoWaiterBehind)
{
    testsupport::ScopedVirtualClock clock;
    CResponseBuffer buffer;
    RequestItem mine(RequestItem::KindAny, L"mine", L"", false);
    // Read after the virtual clock is set up, so both readings use the same clock.
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(buffer.WaitForResponse(mine, 30000), CResponseBuffer::WaitTimeout);
    EXPECT_GE(GetTickCount64() - start, 30000u);
    EXPECT_FALSE(buffer.IsWaiting());
    EXPECT_FALSE(mine.IsCompleted());
}

} // namespace
