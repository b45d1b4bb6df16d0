// Text, packed-text and static-text fields through synthetic input.
#include "ControlFixture.h"

#include "FdtPackedAsciiControl.h"
#include "FdtStaticTextControl.h"
#include "FdtTextControl.h"
#include "UIErrorReporter.h"

#include "Logger.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/render.h"

#include <future>
#include <thread>

using namespace guitest;
using uitest::Press;
using uitest::Text;
using uitest::Type;

namespace {

// Checks when text fields hand their value over and how they treat incoming data. Keys go to the
// focused window, so a test sets the focus before it types; commits by Return or by loss of focus
// arrive in m_controller.events, and Data plays the part of the DTM's update. Leave provides the
// loss of focus. Counts of events run on through a test.
class TextControls : public ControlFixture {
protected:
    // The extra attributes are pasted straight behind the label, so they have to begin with a
    // blank, as in " isPassword='1'".
    CFdtTextControl* TextField(const std::wstring& attributes = L"")
    {
        return Make<CFdtTextControl>(L"<FdtTextControl controlId='31' tag='t1' label='Temperature'" + attributes + L"/>");
    }
    // Puts the focus somewhere outside the field.
    void Leave()
    {
        SetFocus(View());
        // Lets anything posted on the focus change run before the test counts the events.
        platform::ui::PumpMessages();
    }
};

// Return and focus loss both commit, but only what has changed since the last commit, so the Leave
// after Return adds nothing.
TEST_F(TextControls, TypingThenReturnCommitsOnceAndTheFocusLossAfterItNothing)
{
    auto* field = TextField();
    ASSERT_NE(nullptr, field);
    SetFocus(field->m_hWnd);
    Type(L"42");
    EXPECT_EQ(0u, m_controller.events.size()) << "typing alone commits nothing";
    Press(VK_RETURN);
    ASSERT_EQ(1u, m_controller.events.size());
    // A reference into the event vector: it may be used only until the next event is added, which
    // happens further down.
    const Recorded& e = m_controller.events[0];
    EXPECT_EQ(2, e.kind);
    EXPECT_EQ(7, e.viewId);
    EXPECT_EQ(31u, e.controlId);
    EXPECT_EQ(L"t1", e.tag);
    EXPECT_EQ(L"42", e.value);
    EXPECT_TRUE(e.valid);
    Leave();
    EXPECT_EQ(1u, m_controller.events.size());

    // A change left by the focus commits as well.
    SetFocus(field->m_hWnd);
    Type(L"7");
    Leave();
    ASSERT_EQ(2u, m_controller.events.size());
    // The caret stayed behind the 42, so the 7 was appended to it.
    EXPECT_EQ(L"427", m_controller.events[1].value);
}

// The value arrives while the field has the focus, the case in which it could be mistaken for
// typing. It must not count as an edit, or each update would be sent straight back to the DTM.
TEST_F(TextControls, ValueFromControlDataRaisesNoEvent)
{
    auto* field = TextField();
    SetFocus(field->m_hWnd);
    Data(field, L"<ControlData tag='t1' value='12.5' modified='1'/>");
    EXPECT_EQ(L"12.5", Text(field->m_hWnd));
    Leave();
    Press(VK_RETURN);
    EXPECT_TRUE(m_controller.events.empty());
    EXPECT_EQ(ControlStatusModified, field->GetStatus());
}

TEST_F(TextControls, StringLengthTruncatesWithTheCaretAtTheEnd)
{
    auto* field = TextField();
    Data(field, L"<ControlData tag='t1' value='abcdef'/>");
    // The limit arrives after the text, so the six characters already shown are cut to five.
    Data(field, L"<ControlData tag='t1' stringLength='5'/>");
    EXPECT_EQ(L"abcde", Text(field->m_hWnd));
    DWORD from = 0, to = 0;
    SendMessageW(field->m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Equal ends mean that nothing is selected: the caret stands behind the fifth character.
    EXPECT_EQ(5u, from);
    EXPECT_EQ(5u, to);

    // Typed and pasted text meet the same limit.
    SetFocus(field->m_hWnd);
    Type(L"xyz");
    EXPECT_EQ(L"abcde", Text(field->m_hWnd));
    // Selecting everything frees all five places. The paste of seven characters is then cut to
    // 12345 and not refused.
    SendMessageW(field->m_hWnd, EM_SETSEL, 0, -1);
    platform::SetClipboardText(L"1234567");
    SendMessageW(field->m_hWnd, WM_PASTE, 0, 0);
    EXPECT_EQ(L"12345", Text(field->m_hWnd));

    // Zero is a real limit here and empties the field; it does not mean unlimited.
    Data(field, L"<ControlData tag='t1' stringLength='0'/>");
    EXPECT_EQ(L"", Text(field->m_hWnd));
}

TEST_F(TextControls, ValidatorJudgesWhileTypingAndTravelsWithTheEvent)
{
    auto* field = TextField();
    Data(field, L"<ControlData tag='t1' value='5'><Validator type='numericRange' min='0' max='10'/></ControlData>");
    EXPECT_EQ(ControlStatusNormal, field->GetStatus());
    SetFocus(field->m_hWnd);
    // Puts the caret behind the 5, so typing 0 makes 50, which exceeds the maximum of 10; in front
    // of it the result would be 05.
    SendMessageW(field->m_hWnd, EM_SETSEL, 1, 1);
    Type(L"0");
    EXPECT_EQ(ControlStatusInvalid, field->GetStatus()) << "50 is out of range as soon as it is typed";
    EXPECT_EQ(L"Numeric value must be within 0 and 10", m_view->tooltips[field->GetStatusIconWindow()]);
    Press(VK_RETURN);
    ASSERT_EQ(1u, m_controller.events.size());
    // An invalid value is sent all the same, with its verdict, and is not held back in the field.
    EXPECT_FALSE(m_controller.events[0].valid);

    // Without a Validator child the next data takes the validator away.
    Data(field, L"<ControlData tag='t1' value='50'/>");
    // The same 50 that was invalid before is now normal, as no range applies any more.
    EXPECT_EQ(ControlStatusNormal, field->GetStatus());
}

// No validator is set here: the invalid status comes solely from the controller's refusal of the
// commit, and the refusal text becomes the tooltip of the status icon.
TEST_F(TextControls, RefusedCommitShowsTheMessageUntilTheNextUpdate)
{
    auto* field = TextField();
    m_controller.refuseWith = L"Value refused";
    SetFocus(field->m_hWnd);
    Type(L"9");
    Press(VK_RETURN);
    EXPECT_EQ(ControlStatusInvalid, field->GetStatus());
    EXPECT_EQ(L"Value refused", m_view->tooltips[field->GetStatusIconWindow()]);
    Data(field, L"<ControlData tag='t1' value='1'/>");
    EXPECT_EQ(ControlStatusNormal, field->GetStatus());
}

// The DTM keeps a typed password without sending it back: the field keeps
// what was typed, masked, after it hands it over, until the page is applied.
TEST_F(TextControls, APasswordKeepsWhatWasTypedUntilThePageIsApplied)
{
    auto* field = TextField(L" isPassword='1'");
    ASSERT_NE(nullptr, field);
    SetFocus(field->m_hWnd);
    Type(L"1234");
    Leave(); // Tab on to the next field
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(L"1234", m_controller.events[0].value);
    // An empty value marked as modified must not clear a password field. The same empty value with
    // modified 0 does clear it further down.
    Data(field, L"<ControlData tag='t1' value='' modified='1'/>"); // the DTM's answer to the value
    EXPECT_EQ(L"1234", Text(field->m_hWnd));
    // One star for each of the four typed characters; the window text itself is still the plain
    // 1234.
    EXPECT_NE(platform::ui::DumpWindowTree(View()).find(L"\"****\""), std::wstring::npos) << "shown masked";
    Leave();
    EXPECT_EQ(1u, m_controller.events.size()) << "kept, not typed again";
    Data(field, L"<ControlData tag='t1' value='' modified='0'/>"); // applied: read back empty
    EXPECT_EQ(L"", Text(field->m_hWnd));
    // A plain field shows what the DTM sends, empty or not.
    auto* plain = Make<CFdtTextControl>(L"<FdtTextControl controlId='35' tag='t2'/>");
    Data(plain, L"<ControlData tag='t2' value='5'/>");
    Data(plain, L"<ControlData tag='t2' value='' modified='1'/>");
    EXPECT_EQ(L"", Text(plain->m_hWnd));
}

TEST_F(TextControls, BadEnabledTextEndsTheUpdateBeforeTheLaterSteps)
{
    auto* field = TextField();
    // The value is applied before the enabled text is read, and that text is neither true nor
    // false. Had the update gone on, modified would be set and stringLength 0 would have emptied
    // the field.
    Data(field, L"<ControlData tag='t1' value='1' enabled='maybe' modified='1' stringLength='0'/>");
    EXPECT_EQ(L"1", Text(field->m_hWnd)) << "steps before the failure stay";
    EXPECT_FALSE(field->IsModified());
    Data(field, L"<ControlData tag='t1' value='2'/>");
    EXPECT_EQ(L"2", Text(field->m_hWnd)) << "events are not left blocked";
}

TEST_F(TextControls, PackedTextFilterForTypingAndPaste)
{
    auto* field = Make<CFdtPackedAsciiControl>(L"<FdtPackedAsciiControl controlId='32' tag='p'/>");
    ASSERT_NE(nullptr, field);
    EXPECT_EQ(L"FdtPackedAsciiControl", guitest::W(field->GetControlType()));
    SetFocus(field->m_hWnd);
    // Typing is filtered character by character: letters are raised to upper case, characters
    // outside the set are dropped, and the rest remains, giving AB-1.
    Type(L"ab`{\u00e9~-1");
    EXPECT_EQ(L"AB-1", Text(field->m_hWnd));

    SendMessageW(field->m_hWnd, EM_SETSEL, 0, -1);
    // A paste is raised to upper case too, and the selection made before it lets it replace the
    // whole text.
    platform::SetClipboardText(L"tag-42");
    SendMessageW(field->m_hWnd, WM_PASTE, 0, 0);
    EXPECT_EQ(L"TAG-42", Text(field->m_hWnd));

    // One character outside the set refuses the whole paste, also through
    // the edit command.
    platform::SetClipboardText(L"ab~c");
    SendMessageW(field->m_hWnd, WM_PASTE, 0, 0);
    // Sent separately because the edit command reaches the field as another message than WM_PASTE
    // and has to meet the same filter.
    SendMessageW(field->m_hWnd, WM_COMMAND, ID_EDIT_PASTE, 0);
    EXPECT_EQ(L"TAG-42", Text(field->m_hWnd));

    // A clipboard another thread holds open pastes nothing.
    platform::SetClipboardText(L"ok");
    // Two signals fix the order: the paste is tried only once the thread holds the clipboard, and
    // the thread lets go only after the try. Without them the paste might run before or after the
    // hold and prove nothing.
    std::promise<void> opened, done;
    std::thread holder([&] {
        OpenClipboard(nullptr);
        opened.set_value();
        done.get_future().wait();
        CloseClipboard();
    });
    opened.get_future().wait();
    SendMessageW(field->m_hWnd, WM_PASTE, 0, 0);
    done.set_value();
    // A thread object that is still joinable ends the program when it is destroyed, and the thread
    // uses the promises above by reference, so it has to finish first.
    holder.join();
    EXPECT_EQ(L"TAG-42", Text(field->m_hWnd));
}

TEST_F(TextControls, StaticTextGrowsByTheLinesItsTextTakes)
{
    auto* text = Make<CFdtStaticTextControl>(L"<FdtStaticTextControl controlId='33' label='Short'/>");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(20, text->GetSize().cy) << "a short text keeps the field height";

    // A text 2.5 window widths long takes three lines of the view font's
    // height: 1000 px in 400 px at 13 px is 39 px.
    std::wstring longText(200, L'W');
    HDC dc = GetDC(View());
    SIZE extent{};
    GetTextExtentPoint32W(dc, longText.c_str(), static_cast<int>(longText.size()), &extent);
    ReleaseDC(View(), dc);
    EXPECT_EQ(13, extent.cy);
    // The width is taken from the measured text, so the ratio of 2.5 holds for other glyph widths
    // too; only the line height of 13 is fixed.
    ASSERT_NE(nullptr, text = Make<CFdtStaticTextControl>(L"<FdtStaticTextControl controlId='34'><OverwriteSize controlWidth='" +
                                                          std::to_wstring(extent.cx * 2 / 5) + L"'/></FdtStaticTextControl>"));
    // The label is set after creation, so it is SetLabel itself that has to make the control grow.
    text->SetLabel(longText.c_str());
    EXPECT_EQ(39, text->GetSize().cy);
}

TEST_F(TextControls, ExceptionOfAHandlerEndsAtTheWindowProcedureShownAndLogged)
{
    // Log hands over to Write, so a message ends up in `lines` whichever of the two the program
    // calls.
    struct RecordingLog : CLogger {
        std::vector<std::wstring> lines;
        bool WriteRaw(const _bstr_t&) override { return true; }
        bool Write(int, int, const _bstr_t&, const _bstr_t&, const _bstr_t& message, const _bstr_t& details) override
        {
            lines.push_back(W(message) + L" " + W(details));
            return true;
        }
        bool Log(int level, const _bstr_t& name, const _bstr_t& location, const _bstr_t& message, const _bstr_t& details) override
        {
            return Write(0, level, name, location, message, details);
        }
        bool Configure(const _bstr_t&) override { return true; }
    } log;
    // The logger is shared by the whole process. The previous one has to be put back before `log`
    // leaves the stack, or later messages would go to a dead object.
    CLogger* previous = CLogger::ReplaceInstance(&log);
    std::vector<std::wstring> shown;
    // The address of `shown` serves as the key under which the display is removed again. The
    // callback refers to that local vector, so it must be removed before the test returns.
    CUIErrorReporter::AddDisplay(&shown, nullptr, [&](const _bstr_t& message) { shown.push_back(W(message)); });

    auto* field = TextField();
    m_controller.fail = true;
    SetFocus(field->m_hWnd);
    Type(L"3");
    EXPECT_NO_THROW(Press(VK_RETURN));
    // The event was recorded although its handling failed, so the failure struck during the commit
    // and not before it.
    EXPECT_EQ(1u, m_controller.events.size());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(L"the DTM went away", shown[0]);
    // Each line joins message and details, so the text is found in whichever of the two it was
    // logged.
    bool logged = false;
    for (auto& line : log.lines)
        logged = logged || line.find(L"the DTM went away") != std::wstring::npos;
    EXPECT_TRUE(logged);

    // The field keeps working afterwards.
    m_controller.fail = false;
    // A further edit and Return must commit again, which shows that the failure left no block on
    // the field's events.
    Type(L"4");
    Press(VK_RETURN);
    EXPECT_EQ(2u, m_controller.events.size());

    CUIErrorReporter::RemoveDisplay(&shown);
    CLogger::ReplaceInstance(previous);
}

} // namespace
