// The UI core: helpers, text provider, events, choices and icon library.
#include "FakeBaseServices.h"

#include "ActionEventImpl.h"
#include "AutoFlag.h"
#include "BitEnumSetEventImpl.h"
#include "ChoiceCollection.h"
#include "ComboBoxSetEventImpl.h"
#include "IUIEventCallback.h"
#include "IconLibrary.h"
#include "IconMapping.h"
#include "OptionSetEventImpl.h"
#include "StatusAreaEventImpl.h"
#include "StringUtilities.h"
#include "TextDataSetEventImpl.h"
#include "TextProvider.h"
#include "UIHelpers.h"
#include "ViewActivatedEventImpl.h"
#include "ViewChangingEventImpl.h"
#include "ViewRequestEventImpl.h"

#include "platform/com/comerror.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An empty _bstr_t may hand out a null pointer, and building a std::wstring from null is
// undefined, so the length is tested first. Comparisons made through W therefore cannot tell an
// absent text from an empty one.
std::wstring W(const _bstr_t& text) { return text.length() ? std::wstring(static_cast<const wchar_t*>(text)) : std::wstring(); }

TEST(UiHelpers, XPathTextTellsEmptyFromMissingAndRefusesElements)
{
    // The document holds an attribute that is there but empty, one with text, and a child element;
    // unit is left out on purpose, so the lookups below meet four different outcomes.
    IXMLDOMDocument2Ptr doc = LoadXmlDocument(L"<View><Field label=\"\" tag=\"t1\"><Inner/></Field></View>");
    ASSERT_TRUE(doc);
    IXMLDOMNodePtr field = doc->selectSingleNode(L"//Field");
    // The default stands in for a node that is not found. An attribute that exists with an empty
    // value is an answer of its own and comes back as L"", not as L"default".
    EXPECT_EQ(L"", W(GetXPathText(field, L"./@label", L"default")));
    EXPECT_EQ(L"default", W(GetXPathText(field, L"./@unit", L"default")));
    EXPECT_EQ(L"t1", W(GetXPathText(field, L"./@tag", L"")));
    // Caught by hand because EXPECT_THROW checks just the exception's type, while the error code
    // matters here too. ADD_FAILURE covers the case in which nothing is thrown.
    try {
        GetXPathText(field, L"./Inner", L"");
        ADD_FAILURE() << "an element has no value";
    } catch (const _com_error& e) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, e.Error());
    }
    EXPECT_THROW(GetXPathText(nullptr, L"./@x", L""), _com_error);
    // Text that is not well formed gives a null document instead of an exception, so callers must
    // test the pointer before they select nodes.
    EXPECT_FALSE(LoadXmlDocument(L"<View><unclosed></View>"));
}

TEST(UiHelpers, SetXPathAttributeCreatesOrReplaces)
{
    IXMLDOMDocument2Ptr doc = LoadXmlDocument(L"<View><Field a=\"1\"/></View>");
    IXMLDOMNodePtr view = doc->selectSingleNode(L"/View");
    EXPECT_TRUE(SetXPathAttribute(view, L"./Field", L"a", L"2"));
    EXPECT_TRUE(SetXPathAttribute(view, L"./Field", L"b", L"new"));
    // An empty path addresses the given node itself: c lands on View and is read back below as
    // ./@c.
    EXPECT_TRUE(SetXPathAttribute(view, L"", L"c", L"self"));
    // A missing attribute is created, but a missing element is not; the call then reports false
    // and leaves it to the caller to react.
    EXPECT_FALSE(SetXPathAttribute(view, L"./Missing", L"a", L"x"));
    EXPECT_EQ(L"2", W(GetXPathText(view, L"./Field/@a", L"")));
    EXPECT_EQ(L"new", W(GetXPathText(view, L"./Field/@b", L"")));
    EXPECT_EQ(L"self", W(GetXPathText(view, L"./@c", L"")));
}

TEST(UiHelpers, ToULongBase10ReadsWithoutChecks)
{
    struct Case {
        const wchar_t* text;
        ULONG value;
    };
    // Reading stops at the first character that is no digit, so L"42abc" gives 42 and L"abc" gives
    // 0. Too large a number is clamped to 4294967295, while a minus sign wraps around: -1 becomes
    // 2^32 - 1 and -2 becomes 2^32 - 2. The value 4294967295 can thus come from either kind of
    // input.
    for (const Case& c : std::vector<Case>{{L"42abc", 42}, {L"", 0}, {L"abc", 0}, {L"  7", 7}, {L"+9", 9},
                                           {L"99999999999", 4294967295ul}, {L"-1", 4294967295ul}, {L"-2", 4294967294ul}})
        EXPECT_EQ(c.value, ToULongBase10(c.text)) << c.text;
    EXPECT_EQ(0u, ToULongBase10(_bstr_t()));
}

TEST(UiHelpers, JoinWithSeparatorKeepsOneSeparator)
{
    // The four path cases have the separator on both sides, on neither, on the left and on the
    // right; the result has exactly one at the seam in each of them.
    EXPECT_EQ(L"C:\\dir\\file", W(CStringUtilities::JoinWithSeparator(L"C:\\dir\\", L"\\file", L"\\")));
    EXPECT_EQ(L"C:\\dir\\file", W(CStringUtilities::JoinWithSeparator(L"C:\\dir", L"file", L"\\")));
    EXPECT_EQ(L"C:\\dir\\file", W(CStringUtilities::JoinWithSeparator(L"C:\\dir\\", L"file", L"\\")));
    EXPECT_EQ(L"C:\\dir\\file", W(CStringUtilities::JoinWithSeparator(L"C:\\dir", L"\\file", L"\\")));
    EXPECT_EQ(L"ab", W(CStringUtilities::JoinWithSeparator(L"a", L"b", L"")));
}

TEST(UiHelpers, IconMappingAndRegistryFallBackQuietly)
{
    CIconMapping mapping;
    mapping.AddMapping(3, 0);
    // The same key is added twice and the later value replaces the earlier one, so Lookup(4) gives
    // 5, not 2.
    mapping.AddMapping(4, 2);
    mapping.AddMapping(4, 5);
    EXPECT_EQ(0, mapping.Lookup(3));
    // An unknown key yields 0, the same result as key 3, which is mapped to 0. A caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(0, mapping.Lookup(99));
    EXPECT_EQ(5, mapping.Lookup(4));
    mapping.Clear();
    EXPECT_EQ(0, mapping.Lookup(4));

    EXPECT_EQ(L"", W(ReadRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ZelGuiTest\\Missing", L"Version")));

    // The flag keeps a pointer to this variable and writes to it when it is destroyed, so the
    // variable has to be declared outside the flag's scope.
    bool busy = false;
    try {
        CAutoFlag flag(&busy);
        EXPECT_TRUE(busy);
        // Leaving by an exception shows that the reset happens in the destructor during unwinding
        // and does not depend on reaching the end of the block.
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(busy);
}

TEST(TextProvider, UnboundFallsBackToDefaultsAndMarksMissingKeys)
{
    CTextProvider provider;
    EXPECT_EQ(L"Stand by", W(provider.GetTextById(43)));
    EXPECT_EQ(L"Off specification", W(provider.GetTextById(15)));
    EXPECT_EQ(L"Numeric value must be within {min} and {max}", W(provider.GetTextById(20)));
    // Id 2 has neither a bound text nor a default, so the result is the mark: "##" followed by the
    // key, which for an id is "UI_TEXT_" and the number.
    EXPECT_EQ(L"##UI_TEXT_2", W(provider.GetTextById(2)));
    EXPECT_EQ(L"##SomeKey", W(provider.GetText(L"SomeKey")));
    // Translate differs from GetText for an unknown key: it hands the input back without the mark,
    // so plain names can be passed through it.
    EXPECT_EQ(L"Plain name", W(provider.Translate(L"Plain name")));
}

TEST(TextProvider, DtmTextsReplaceDefaultsAndHashTextsCountUnlessTheyAreTheMissingMark)
{
    // Declared before the provider and so destroyed after it; the provider is given just the
    // address.
    guitest::FakeBaseServices services;
    services.texts[L"UI_TEXT_43"] = L"Waiting";
    services.texts[L"DeviceName"] = L"Oxygen sensor";
    services.texts[L"UI_TEXT_17"] = L"##other";
    services.texts[L"Odd"] = L"##other";
    CTextProvider provider;
    provider.SetBaseServices(&services);
    EXPECT_EQ(L"Waiting", W(provider.GetTextById(43)));
    // The services hold nothing for UI_TEXT_1, so this single lookup falls back to the default
    // although a DTM is bound.
    EXPECT_EQ(L"Disconnected", W(provider.GetTextById(1)));
    // The missing mark for this id would be "##UI_TEXT_17". "##other" begins with the same
    // characters but is not that mark, so it counts as a real text and wins over the default.
    EXPECT_EQ(L"##other", W(provider.GetTextById(17)));
    EXPECT_EQ(L"##other", W(provider.GetText(L"Odd")));
    // Translate is stricter than GetText here: GetText returns the stored "##other" for this key,
    // Translate returns the key itself.
    EXPECT_EQ(L"Odd", W(provider.Translate(L"Odd")));
    EXPECT_EQ(L"Oxygen sensor", W(provider.Translate(L"DeviceName")));
    // Unbinding takes effect at once: id 43 goes from "Waiting" back to its default, so a bound
    // text does not linger.
    provider.SetBaseServices(nullptr);
    EXPECT_EQ(L"Stand by", W(provider.GetTextById(43)));
}

// Records which operation each event reached and refuses on request.
class RecordingCallback : public IUIEventCallback {
public:
    std::vector<std::string> calls;
    bool refuse = false;

    bool OnAction(CActionEvent&) override { return Note("action"); }
    bool OnViewActivated(CViewActivatedEvent&) override { return Note("activated"); }
    bool OnViewRequest(CViewRequestEvent&) override { return Note("request"); }
    bool OnBitEnumSet(CBitEnumSetEvent&) override { return Note("bitenum"); }
    // The refusal is written into the event while the return value stays true. Whoever sent the
    // event must ask IsRejected, as the result of Accept does not show it.
    bool OnComboBoxSet(CComboBoxSetEvent& e) override
    {
        if (refuse)
            e.Reject(L"refused");
        return Note("combo");
    }
    bool OnTextDataSet(CTextDataSetEvent&) override { return Note("text"); }
    bool OnOptionSet(COptionSetEvent&) override { return Note("option"); }
    bool OnStatusAreaEvent(CStatusAreaEvent&) override { return Note("status"); }
    // Changes the event it is given, so the test can see through GetAllow that the callback worked
    // on the sender's object and not on a copy.
    bool OnViewChanging(CViewChangingEvent& e) override
    {
        e.SetAllow(false);
        return Note("changing");
    }

private:
    // The constant true is what lets the test check that Accept passes on the callback's result.
    bool Note(const char* what)
    {
        calls.push_back(what);
        return true;
    }
};

TEST(UiEvents, EachKindReachesItsOperation)
{
    RecordingCallback callback;
    CChoice choice(L"High", L"tagHigh", 0);
    CTextDataSetEventImpl text(1, 20000, L"t", L"12", true, false);
    CActionEventImpl action(10);
    CStatusAreaEventImpl status(6);
    CViewRequestEventImpl request(1010);
    CComboBoxSetEventImpl combo(1, 2, L"c", choice, 3, true);
    CBitEnumSetEventImpl bits(1, 2, L"b", 6, true, false);
    CViewActivatedEventImpl activated(1010);
    COptionSetEventImpl option(1, 2, L"o", choice, false);
    CViewChangingEventImpl changing(1, 2);
    // Pairs an event with the kind number it must report. The numbers have gaps (6, 8, 11 and 12
    // are absent), so they cannot be derived from the position in this list. The events live on
    // the stack and are held here by plain pointer.
    std::vector<std::pair<CUIEventBase*, LONG>> events{{&text, 2},      {&action, 3}, {&status, 4},     {&request, 5}, {&combo, 7},
                                                       {&bits, 9},      {&activated, 10}, {&option, 13}, {&changing, 14}};
    for (auto& [event, kind] : events) {
        EXPECT_EQ(kind, event->GetKind());
        EXPECT_TRUE(event->Accept(callback));
    }
    // One entry per event, in the order of the list above, shows that Accept reached the matching
    // operation once and no other.
    EXPECT_EQ((std::vector<std::string>{"text", "action", "status", "request", "combo", "bitenum", "activated", "option", "changing"}),
              callback.calls);
    // Built from the id alone, the action event has the value 2 and an empty text, while the
    // status event's value starts at 0.
    EXPECT_EQ(2, action.GetValue());
    EXPECT_EQ(L"", W(action.GetText()));
    EXPECT_EQ(0, status.GetValue());
    EXPECT_EQ(3, combo.GetSelectedIndex());
    EXPECT_EQ(L"tagHigh", W(combo.GetSelectedChoice().GetTag()));
    EXPECT_EQ(1, changing.GetOldViewId());
    EXPECT_EQ(2, changing.GetNewViewId());
    EXPECT_FALSE(changing.GetAllow());
}

TEST(UiEvents, RefusalCarriesItsMessageOnlyWhenRejected)
{
    RecordingCallback callback;
    CComboBoxSetEventImpl combo(1, 2, L"c", CChoice(L"A", L"a", 0), 0, false);
    // A message set without a rejection stays hidden: GetMessage gives an empty text until Reject
    // has been called.
    combo.SetMessage(L"not yet");
    EXPECT_EQ(L"", W(combo.GetMessage()));
    callback.refuse = true;
    combo.Accept(callback);
    EXPECT_TRUE(combo.IsRejected());
    EXPECT_EQ(L"refused", W(combo.GetMessage()));
}

TEST(ChoiceCollection, OutOfRangeGivesTheEmptyChoice)
{
    CChoiceCollection choices;
    // With nothing in it the collection has index -1, and GetSelected still returns a usable
    // choice: empty texts and flag 1, so callers need no null test.
    EXPECT_EQ(-1, choices.GetSelectedIndex());
    EXPECT_EQ(L"", W(choices.GetSelected().GetTag()));
    EXPECT_EQ(1, choices.GetSelected().GetFlag());
    choices.Add(CChoice(L"Low", L"lo", 0));
    // Add returns the index of the new entry, here 1 for the second, and the selection has moved
    // there too: GetSelected gives "High" without a call of SetSelectedIndex.
    EXPECT_EQ(1, choices.Add(CChoice(L"High", L"hi", 0)));
    EXPECT_EQ(1, choices.FindByTag(L"hi"));
    EXPECT_EQ(L"High", W(choices.GetSelected().GetCaption()));
    choices.Clear();
    // Clear removes the entries but keeps the index. It stays 1 with no entry behind it, and the
    // lookup then gives the empty choice.
    EXPECT_EQ(1, choices.GetSelectedIndex());
    EXPECT_EQ(L"", W(choices.GetSelected().GetCaption()));
    EXPECT_EQ(L"", W(choices.GetAt(-5).GetTag()));
}

TEST(ChoiceCollection, ComparesTagsAndCaptionsOnly)
{
    CChoiceCollection a, b;
    a.Add(CChoice(L"Low", L"lo", 0));
    b.Add(CChoice(L"Low", L"lo", 7));
    b.SetSelectedIndex(0);
    // The flags differ, 0 against 7, and still the collections are equal.
    EXPECT_TRUE(a == b);
    CChoiceCollection c(a);
    // The absent and the empty text change places between c and d, so the rule is tested for
    // caption and tag alike.
    c.Add(CChoice(L"", _bstr_t(), 0));
    CChoiceCollection d(a);
    d.Add(CChoice(_bstr_t(), L"", 0));
    EXPECT_TRUE(c == d) << "an absent text equals an empty one";
    // Letter case counts in both texts: e differs from a in the caption alone, f in the tag alone.
    CChoiceCollection e;
    e.Add(CChoice(L"LOW", L"lo", 0));
    EXPECT_TRUE(a != e);
    CChoiceCollection f;
    f.Add(CChoice(L"Low", L"LO", 0));
    EXPECT_TRUE(a != f);
    EXPECT_TRUE(a != c);
    CChoiceCollection g;
    // Assign brings the selection along with the choices: g would have index -1 as an empty
    // collection and has 0 afterwards.
    g.Assign(b);
    EXPECT_EQ(0, g.GetSelectedIndex());
    EXPECT_TRUE(g == b);
}

TEST(IconLibrary, LoadedOnceForAllInstancesAndFreedByTheLast)
{
    EXPECT_EQ(nullptr, GetIconById(6));
    AcquireIcons();
    HICON normal = GetIconById(34);
    HICON help = GetIconById(45);
    ASSERT_NE(nullptr, GetIconById(6));
    ASSERT_NE(nullptr, help);
    ICONINFO small{}, large{};
    // GetIconInfo makes new bitmaps that belong to the caller, hence the four DeleteObject calls;
    // the icons themselves stay with the library.
    ASSERT_TRUE(GetIconInfo(GetIconById(43), &small));
    ASSERT_TRUE(GetIconInfo(help, &large));
    BITMAP smallBits{}, largeBits{};
    GetObjectW(small.hbmColor, sizeof(smallBits), &smallBits);
    GetObjectW(large.hbmColor, sizeof(largeBits), &largeBits);
    EXPECT_EQ(16, smallBits.bmWidth);
    EXPECT_EQ(32, largeBits.bmWidth);
    DeleteObject(small.hbmColor);
    DeleteObject(small.hbmMask);
    DeleteObject(large.hbmColor);
    DeleteObject(large.hbmMask);
    // The ids 0 and 46 lie just outside the range, whose last icon, 45, was found above.
    EXPECT_EQ(nullptr, GetIconById(0));
    EXPECT_EQ(nullptr, GetIconById(46));

    // Acquire and release are counted. After the second acquire it takes two releases until the
    // lookup gives null again, and the handle stays the same in between.
    AcquireIcons();
    EXPECT_EQ(normal, GetIconById(34)) << "the second instance loads nothing";
    ReleaseIcons();
    EXPECT_EQ(normal, GetIconById(34));
    ReleaseIcons();
    EXPECT_EQ(nullptr, GetIconById(34));
}

TEST(IconLibrary, WithoutTheFileEveryIconIsNull)
{
    // The name has to be set before AcquireIcons, since that call does the loading. A file that
    // cannot be found is no error there; the lookups just give null.
    SetIconLibraryName(L"NoSuchIconLibrary_0.dll");
    AcquireIcons();
    for (int id = 0; id <= 46; ++id)
        EXPECT_EQ(nullptr, GetIconById(id)) << id;
    ReleaseIcons();
    SetIconLibraryName(L"");
}

} // namespace
