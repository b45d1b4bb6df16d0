/*
 * Exercises the static text helpers of CStringUtilities, mostly through tables that pair an input
 * with the exact result, so that edge cases such as empty or unmatched text are fixed. The later
 * tests cover the stored form of a text, written and read back through a COM IStream or through
 * the in-memory stream defined here, which can cut transfers short or answer with a failure code.
 * Stream errors arrive as exceptions, and ErrorOf turns them into text that is compared word for
 * word.
 */
#include "StringUtilities.h"

#include "platform/com/comptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

TEST(StringUtilities, Comparison)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool ignoreCase;
        bool equal;
    } cases[] = {
        {L"Tag", L"Tag", false, true},   {L"Tag", L"tag", false, false}, {L"Tag", L"tAG", true, true},
        {L"Tag", L"Tags", true, false},  {L"", nullptr, false, true},    {L"\u00C4", L"\u00E4", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStringUtilities::Equals(c.a, c.b, c.ignoreCase), c.equal) << static_cast<const void*>(c.a);
    EXPECT_EQ(CStringUtilities::ToLower(L"MiXeD 12 \u00C4").str(), L"mixed 12 \u00E4");
    EXPECT_EQ(CStringUtilities::ToLower(_bstr_t()).str(), L"");
}

TEST(StringUtilities, Trimming)
{
    struct Case {
        const wchar_t* text;
        // Expected results of TrimLeft, TrimRight and Trim. Blanks inside the text stay, as
        // between a and b in the first row.
        const wchar_t* left;
        const wchar_t* right;
        const wchar_t* both;
    } cases[] = {
        {L" \t a b \r\n", L"a b \r\n", L" \t a b", L"a b"},
        {L"   ", L"", L"", L""}, // only blanks: empty on every side
        {L"", L"", L"", L""},
        {L"x", L"x", L"x", L"x"},
        {L"\va\v", L"\va\v", L"\va\v", L"\va\v"}, // vertical tab is not white space here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CStringUtilities::TrimLeft(c.text).str(), c.left);
        EXPECT_EQ(CStringUtilities::TrimRight(c.text).str(), c.right);
        EXPECT_EQ(CStringUtilities::Trim(c.text).str(), c.both);
    }
}

TEST(StringUtilities, Searching)
{
    EXPECT_EQ(CStringUtilities::Replace(L"a-b-c", L"-", L"+").str(), L"a+b-c"); // first occurrence only
    EXPECT_EQ(CStringUtilities::Replace(L"abc", L"x", L"y").str(), L"abc");
    // An empty search text matches at the very start, so the replacement lands in front of the
    // text.
    EXPECT_EQ(CStringUtilities::Replace(L"abc", L"", L">").str(), L">abc");
    // The braces are ordinary characters to Replace. The stream errors tested further down end in
    // the same signed decimal form.
    EXPECT_EQ(CStringUtilities::Replace(L"HRESULT={0}", L"{0}", L"-2147467259").str(), L"HRESULT=-2147467259");

    struct Case {
        const wchar_t* text;
        const wchar_t* search;
        // An empty search text is found by all three functions, and a search text longer than the
        // text by none of them.
        bool contains, starts, ends;
    } cases[] = {
        {L"abcabc", L"abc", true, true, true},
        {L"abcabc", L"bca", true, false, false},
        {L"aaa", L"aa", true, true, true}, // an overlapping suffix still ends the text
        {L"xab", L"ab", true, false, true},
        {L"ab", L"abc", false, false, false},
        {L"abc", L"", true, true, true},
        {L"", L"a", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.text) << "/" << static_cast<const void*>(c.search));
        EXPECT_EQ(CStringUtilities::Contains(c.text, c.search), c.contains);
        EXPECT_EQ(CStringUtilities::StartsWith(c.text, c.search), c.starts);
        EXPECT_EQ(CStringUtilities::EndsWith(c.text, c.search), c.ends);
    }
}

TEST(StringUtilities, Cutting)
{
    EXPECT_EQ(CStringUtilities::AfterLast(L"1.2e5", L"e").str(), L"5");
    EXPECT_EQ(CStringUtilities::AfterLast(L"a.b.c", L".").str(), L"c");
    // Without a match the whole text comes back, while a separator at the very end gives an empty
    // text. The two cases must stay distinct.
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc", L".").str(), L"abc");
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc", L"").str(), L"abc");
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc.", L".").str(), L"");
    // The second argument is a set of characters, not one separator: ",;" never occurs as a
    // sequence here, yet the comma alone ends the piece.
    EXPECT_EQ(CStringUtilities::BeforeFirst(L"a,b;c", L",;").str(), L"a");
    EXPECT_EQ(CStringUtilities::BeforeFirst(L"abc", L",").str(), L"abc");
    // A range that reaches past the end gives an empty text, not a shortened one: 1 + 3 = 4 is
    // more than the length 3, while 1 + 2 = 3 just fits.
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 1, 3).str(), L"");
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 1, 2).str(), L"bc");
    // In 32 bits 0xFFFFFFFF + 2 comes to 1, which would pass a check against the length 3.
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 0xFFFFFFFFu, 2).str(), L""); // no wrap of start + count
}

// The number of pieces is one more than the number of separators: the four commas in ",a,,b," give
// five pieces, and an empty text gives one empty piece.
TEST(StringUtilities, SplitKeepsEmptyPiecesAndAppends)
{
    struct Case {
        const wchar_t* text;
        // Each character separates by itself; an empty set leaves the text in one piece.
        const wchar_t* separators;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L",a,,b,", L",", {L"", L"a", L"", L"b", L""}},
        {L"a,b;c", L",;", {L"a", L"b", L"c"}},
        {L"", L",", {L""}},
        {L"a,b", L"", {L"a,b"}},
    };
    for (const auto& c : cases) {
        // The entry put in beforehand shows that Split adds behind what the list already holds and
        // does not clear it.
        std::list<_bstr_t> pieces{L"kept"};
        CStringUtilities::Split(c.text, pieces, c.separators);
        std::vector<std::wstring> got;
        for (const auto& p : pieces)
            got.push_back(p.str());
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(got, expected);
    }
}

namespace {

// An in-memory stream: an optional limit on what one call moves, and a
// result to answer with.
class MemoryStream : public CStringUtilities::IByteReader, public CStringUtilities::IByteWriter {
public:
    // Write adds at the end and leaves position alone, so a test can write several texts and read
    // them back without a seek.
    std::vector<BYTE> bytes;
    std::size_t position = 0;
    ULONG limit = 0xFFFFFFFFu;
    // Write and Read return this after moving their bytes, so even a failing call transfers data
    // and reports a count.
    HRESULT result = S_OK;
    bool flagShortReads = true; // S_FALSE for a read that ends early

    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        ULONG n = std::min(count, limit);
        auto* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + n);
        *written = n;
        return result;
    }
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        // Takes the smallest of the request, the limit and the rest. As n never exceeds the rest,
        // position cannot pass the end and the subtraction cannot wrap.
        ULONG n = static_cast<ULONG>(std::min<std::size_t>({count, limit, bytes.size() - position}));
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<BYTE*>(data));
        position += n;
        *read = n;
        // A read cut short by limit counts as short too. With flagShortReads off, only the count
        // in read tells the caller that bytes are lacking.
        return n < count && result == S_OK && flagShortReads ? S_FALSE : result;
    }
    // Counts from the read position and answers S_OK even when result holds a failure, unlike Read
    // and Write.
    HRESULT GetRemaining(ULONGLONG* remaining) override
    {
        *remaining = bytes.size() - position;
        return S_OK;
    }
};

// Returns a text of its own when nothing is thrown, so a missing exception shows up as a failed
// comparison. Exceptions not derived from std::exception pass through.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

} // namespace

TEST(StringUtilities, StreamFormIsByteCountThenUtf16)
{
    MemoryStream stream;
    CStringUtilities::WriteToStream(L"ab\u00E4", &stream);
    // The count is four bytes, lowest first, and counts bytes rather than characters: three UTF-16
    // units make 6. No terminator follows.
    EXPECT_EQ(stream.bytes, (std::vector<BYTE>{6, 0, 0, 0, 'a', 0, 'b', 0, 0xE4, 0}));
    CStringUtilities::WriteToStream(_bstr_t(), &stream);
    // This character needs a surrogate pair in UTF-16, so a count of characters would differ from
    // half the byte count.
    CStringUtilities::WriteToStream(L"\U0001F600", &stream);
    EXPECT_EQ(CStringUtilities::ReadFromStream(&stream).str(), L"ab\u00E4");
    EXPECT_EQ(CStringUtilities::ReadFromStream(&stream).str(), L"");
    EXPECT_EQ(CStringUtilities::ReadFromStream(&stream).str(), L"\U0001F600");
    // Reading must end exactly where the last text ends; otherwise a value stored behind it would
    // be read from the wrong place.
    EXPECT_EQ(stream.position, stream.bytes.size());

    // The casts select the overload, for a COM stream or for the byte interfaces. Both must report
    // a null stream with the same message.
    for (const auto& [write, read] : {std::pair<std::function<void()>, std::function<void()>>{
                                          [] { CStringUtilities::WriteToStream(L"a", static_cast<IStream*>(nullptr)); },
                                          [] { CStringUtilities::ReadFromStream(static_cast<IStream*>(nullptr)); }},
                                      {[] { CStringUtilities::WriteToStream(L"a", static_cast<MemoryStream*>(nullptr)); },
                                       [] { CStringUtilities::ReadFromStream(static_cast<MemoryStream*>(nullptr)); }}}) {
        EXPECT_EQ(ErrorOf(write), "CStringUtilities::WriteToStream: Stream is null");
        EXPECT_EQ(ErrorOf(read), "CStringUtilities::ReadFromStream: Stream is null");
    }
}

TEST(StringUtilities, StreamFormOverAComStream)
{
    CComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    CStringUtilities::WriteToStream(L"abc", stream);
    CStringUtilities::WriteToStream(L"", stream);
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    // "abc" takes a count of 4 bytes and 6 bytes of text; the empty text is stored as its count
    // alone.
    EXPECT_EQ(stat.cbSize.QuadPart, 4u + 6u + 4u);

    LARGE_INTEGER start{};
    // Writing left the position at the end, so it has to go back before anything can be read.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    BYTE head[4] = {};
    ULONG read = 0;
    stream->Read(head, 4, &read);
    EXPECT_EQ(std::vector<BYTE>(head, head + 4), (std::vector<BYTE>{6, 0, 0, 0}));
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(CStringUtilities::ReadFromStream(stream).str(), L"abc");
    EXPECT_EQ(CStringUtilities::ReadFromStream(stream).str(), L"");

    // A count that claims more than is left after the read position: the
    // size check looks at the stream's position, not at its start.
    CComPtr<IStream> cut;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &cut), S_OK);
    const BYTE bytes[] = {'x', 'x', 6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
    // Leaves out the last two bytes. Reading from offset 2 then finds a count of 6 with only 4
    // bytes behind it, although the whole stream holds 10, so a check against the total size would
    // let it pass.
    cut->Write(bytes, sizeof(bytes) - 2, nullptr);
    LARGE_INTEGER two{};
    two.QuadPart = 2;
    cut->Seek(two, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(ErrorOf([&] { CStringUtilities::ReadFromStream(cut); }), "CStringUtilities::ReadFromStream: Stored text length is not valid");
    // With an offset of zero this moves to the end; the two bytes added there make the same count
    // of 6 valid.
    cut->Seek(start, STREAM_SEEK_END, nullptr);
    cut->Write(bytes + sizeof(bytes) - 2, 2, nullptr);
    cut->Seek(two, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(CStringUtilities::ReadFromStream(cut).str(), L"abc");
}

TEST(StringUtilities, StreamFailuresAreReported)
{
    const std::string writeFailed = "CStringUtilities::WriteToStream: Failed writing to stream. HRESULT=";
    const std::string readFailed = "CStringUtilities::ReadFromStream: Failed writing to stream. HRESULT=";
    const std::string badLength = "CStringUtilities::ReadFromStream: Stored text length is not valid";

    MemoryStream refusing;
    refusing.result = STG_E_MEDIUMFULL;
    // The HRESULT appears as a signed decimal number, hence the minus sign for a failure code.
    EXPECT_EQ(ErrorOf([&] { CStringUtilities::WriteToStream(L"a", &refusing); }), writeFailed + "-2147286928");
    MemoryStream shortWrite;
    // Lets 3 of the 4 count bytes through while the stream still answers S_OK, so the failure code
    // in the message has to come from WriteToStream itself.
    shortWrite.limit = 3;
    EXPECT_EQ(ErrorOf([&] { CStringUtilities::WriteToStream(L"a", &shortWrite); }), writeFailed + "-2147287011");

    struct Case {
        std::vector<BYTE> bytes;
        // In the first row 3 of 4 count bytes arrive with S_FALSE, whose value 1 ends the message.
        // The count in the last row is 4294967294: it is even, so only the comparison with the 2
        // bytes left can reject it.
        std::string error;
    } cases[] = {
        {{6, 0, 0}, readFailed + "1"},                                // the count itself is cut off
        {{3, 0, 0, 0, 'a', 0, 'b', 0}, badLength},                    // odd byte count
        {{6, 0, 0, 0, 'a', 0, 'b', 0}, badLength},                    // more than the stream holds
        {{0xFE, 0xFF, 0xFF, 0xFF, 'a', 0}, badLength},                // a garbage count, no huge allocation
    };
    for (const auto& c : cases) {
        MemoryStream stream;
        stream.bytes = c.bytes;
        EXPECT_EQ(ErrorOf([&] { CStringUtilities::ReadFromStream(&stream); }), c.error);
    }

    // The stream holds the bytes but delivers fewer, and says S_OK.
    MemoryStream stingy;
    stingy.bytes = {6, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0};
    // The 4 count bytes still arrive whole and the 6 bytes left match the count, so the length
    // check passes. Then the read of 6 bytes yields 4, which only a comparison of the counts
    // reveals.
    stingy.limit = 4;
    stingy.flagShortReads = false;
    EXPECT_EQ(ErrorOf([&] { CStringUtilities::ReadFromStream(&stingy); }), readFailed + "-2147287010");
}
