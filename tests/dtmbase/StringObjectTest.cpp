/*
 * Checks when a string object counts as modified: from the start, and after SetValue brings a
 * different text, until loading or ResetDirty clears the mark.
 */
#include "StringObject.h"

#include <gtest/gtest.h>

TEST(StringObject, ModifiedUntilLoadedOrResetAndOnEveryRealChange)
{
    CStringObject tag;
    EXPECT_TRUE(tag.IsDirty());
    EXPECT_EQ(tag.GetValue(), _bstr_t(L""));
    tag.ReadFromXML(L"TT-101");
    EXPECT_FALSE(tag.IsDirty());
    EXPECT_EQ(tag.WriteToXML(), _bstr_t(L"TT-101"));

    tag.SetValue(L"TT-101");
    EXPECT_FALSE(tag.IsDirty());
    // Differs from the loaded text only in case, which counts as a change.
    tag.SetValue(L"tt-101");
    EXPECT_TRUE(tag.IsDirty());
    EXPECT_EQ(tag.GetValue(), _bstr_t(L"tt-101"));
    tag.ResetDirty();
    // A text that differs only in length (a trailing NUL) is another text.
    tag.SetValue(_bstr_t(std::wstring(L"tt-101\0", 7)));
    EXPECT_TRUE(tag.IsDirty());
    EXPECT_EQ(tag.GetValue().length(), 7u);
}
