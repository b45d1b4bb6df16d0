/*
 * Checks the building blocks under the COM layer: counted strings, GUID text, kernel handles, the
 * error info slot and variant conversions. Most tests build a value, pass it through a conversion
 * or a copy, and then compare both the content and who owns the memory. Two pieces of state
 * outlive a single call: the error info slot, which must be empty again once it is read, and the
 * decimal separator, which its fixture restores after each case.
 */
#include "platform/com/com.h"

#include <gtest/gtest.h>

TEST(Bstr, NullIsEmptyAndLengthsCount)
{
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    BSTR s = SysAllocString(L"abc");
    EXPECT_EQ(SysStringLen(s), 3u);
    // The byte length leaves out the terminator that the next check finds at s[3]. With the 4-byte
    // wchar_t usual on Linux it is 12.
    EXPECT_EQ(SysStringByteLen(s), 3u * sizeof(OLECHAR));
    EXPECT_EQ(s[3], L'\0');
    SysFreeString(s);
    SysFreeString(nullptr);
}

TEST(Bstr, WrapperCopiesShareAndCompareByValue)
{
    _bstr_t a(L"text");
    _bstr_t b = a;
    EXPECT_EQ(a.GetBSTR(), b.GetBSTR());
    EXPECT_TRUE(a == _bstr_t(L"text"));
    EXPECT_TRUE(_bstr_t() == _bstr_t(L""));
    // The buffer is shared with a until now, so appending has to give b a buffer of its own or a
    // would change too.
    b += L"!";
    EXPECT_EQ(a.str(), L"text");
    EXPECT_EQ(b.str(), L"text!");
    // Detach hands the string to the caller and leaves the wrapper empty, so it is freed by hand
    // below.
    BSTR detached = b.Detach();
    EXPECT_EQ(b.length(), 0u);
    EXPECT_STREQ(detached, L"text!");
    SysFreeString(detached);
    // Narrow text is read as UTF-8: the two bytes C3 A4 become the single character U+00E4.
    EXPECT_EQ(_bstr_t("\xC3\xA4").str(), L"\u00E4");
}

TEST(Guid, ParsesAndPrintsTheRegistryForm)
{
    constexpr GUID g = platform::MakeGuid("{F5078F32-C551-11D3-89B9-0000F81FE221}");
    EXPECT_EQ(platform::GuidToString(g), L"{F5078F32-C551-11D3-89B9-0000F81FE221}");
    GUID parsed{};
    EXPECT_TRUE(platform::GuidFromString(L"f5078f32-c551-11d3-89b9-0000f81fe221", parsed));
    EXPECT_EQ(parsed, g);
    // The last group has 11 digits instead of 12.
    EXPECT_FALSE(platform::GuidFromString(L"{f5078f32-c551-11d3-89b9-0000f81fe22}", parsed));
    EXPECT_EQ(uuidof<IUnknown>(), platform::MakeGuid("00000000-0000-0000-C000-000000000046"));
}

TEST(Handles, ClosedHandlesAreNeverReused)
{
    struct Obj : platform::KernelObject {
        bool* closed;
        explicit Obj(bool* c) : closed(c) {}
        void OnClose() override { *closed = true; }
    };
    bool closed = false;
    HANDLE h = platform::RegisterHandle(std::make_shared<Obj>(&closed));
    HANDLE d = platform::DuplicateRegisteredHandle(h);
    EXPECT_TRUE(CloseHandle(h));
    // The object closes with its last handle, not its first: d still refers to it.
    EXPECT_FALSE(closed);
    EXPECT_TRUE(CloseHandle(d));
    EXPECT_TRUE(closed);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE next = platform::RegisterHandle(std::make_shared<platform::KernelObject>());
    // If the value came round again, a stale copy of h would reach the new object.
    EXPECT_NE(next, h);
    CloseHandle(next);
}

TEST(ErrorInfo, SlotRoundTripClearsOnRead)
{
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(L"broken"));
    CComQIPtr<IErrorInfo> info(static_cast<IUnknown*>(create));
    create->Release();
    SetErrorInfo(0, info);
    try {
        // Takes the info out of the slot and throws it along with the code. Description() then
        // comes from that info, while ErrorMessage() is the general text for E_FAIL.
        _com_issue_error(E_FAIL);
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Description().str(), L"broken");
        EXPECT_STREQ(e.ErrorMessage(), L"Unspecified error");
    }
    IErrorInfo* again = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
}

struct VariantTextCase {
    double value;
    // Narrows the value to float first. The text must then be the short form for a float: 0.1f
    // prints as 0.1, not with the extra digits it shows as a double.
    bool isFloat;
    wchar_t separator;
    const wchar_t* text;
};

class VariantText : public ::testing::TestWithParam<VariantTextCase> {
protected:
    // The separator is shared state, so a case with a comma would otherwise leak into later tests.
    void TearDown() override { platform::SetDecimalSeparator(L'.'); }
};

TEST_P(VariantText, NumberToText)
{
    const auto& c = GetParam();
    platform::SetDecimalSeparator(c.separator);
    _variant_t v = c.isFloat ? _variant_t(static_cast<float>(c.value)) : _variant_t(c.value);
    EXPECT_EQ(static_cast<_bstr_t>(v).str(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, VariantText,
                         ::testing::Values(VariantTextCase{1.5, true, L'.', L"1.5"}, VariantTextCase{0.1, true, L'.', L"0.1"},
                                           VariantTextCase{1e-5, true, L'.', L"1E-05"}, VariantTextCase{1e20, true, L'.', L"1E+20"},
                                           VariantTextCase{4.0, true, L'.', L"4"}, VariantTextCase{1.5, true, L',', L"1,5"},
                                           VariantTextCase{0.1, false, L'.', L"0.1"}, VariantTextCase{0.1, false, L',', L"0,1"},
                                           VariantTextCase{123456789.125, false, L'.', L"123456789.125"}));

TEST(Variant, TextToNumberChecksFormatAndRange)
{
    _variant_t v(L"42");
    EXPECT_EQ(static_cast<long>(v), 42);
    EXPECT_THROW(static_cast<void>(static_cast<long>(_variant_t(L"4x"))), _com_error);
    try {
        static_cast<void>(static_cast<long>(_variant_t(L"4294967296")));
        // Without this, a conversion that returned a value instead of throwing would pass
        // unnoticed.
        FAIL();
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), DISP_E_OVERFLOW);
    }
    // 2^32 - 1 still fits an unsigned 32-bit value; the 2^32 tried above is one too many for that
    // and far too large for a signed one.
    EXPECT_EQ(static_cast<unsigned long>(_variant_t(L"4294967295")), 4294967295ul);
    // VARIANT_TRUE is -1, and the text shows that number.
    EXPECT_EQ(static_cast<_bstr_t>(_variant_t(true)).str(), L"-1");
    _variant_t copy = v;
    // Unlike _bstr_t copies, which share a buffer, a variant copy owns its own string.
    EXPECT_NE(copy.bstrVal, v.bstrVal);
    EXPECT_STREQ(copy.bstrVal, L"42");
}
