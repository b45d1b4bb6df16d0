#include "StringUtilities.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(CStringUtilities::Replace(L"abc", L"", L">").str(), L">abc");
    EXPECT_EQ(CStringUtilities::Replace(L"HRESULT={0}", L"{0}", L"-2147467259").str(), L"HRESULT=-2147467259");

    struct Case {
        const wchar_t* text;
        const wchar_t* search;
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
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc", L".").str(), L"abc");
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc", L"").str(), L"abc");
    EXPECT_EQ(CStringUtilities::AfterLast(L"abc.", L".").str(), L"");
    EXPECT_EQ(CStringUtilities::BeforeFirst(L"a,b;c", L",;").str(), L"a");
    EXPECT_EQ(CStringUtilities::BeforeFirst(L"abc", L",").str(), L"abc");
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 1, 3).str(), L"");
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 1, 2).str(), L"bc");
    EXPECT_EQ(CStringUtilities::Mid(L"abc", 0xFFFFFFFFu, 2).str(), L""); // no wrap of start + count
}

TEST(StringUtilities, SplitKeepsEmptyPiecesAndAppends)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* separators;
        std::vector<std::wstring> pieces;
    } cases[] = {
        {L",a,,b,", L",", {L"", L"a", L"", L"b", L""}},
        {L"a,b;c", L",;", {L"a", L"b", L"c"}},
        {L"", L",", {L""}},
        {L"a,b", L"", {L"a,b"}},
    };
    for (const auto& c : cases) {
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
