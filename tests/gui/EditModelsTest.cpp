// The edit models of both controls: their notification tables
// (identification line, page requests, busy state, progress, error texts),
// their buttons and the events they turn into calls of the DTM, against a
// recording DTM, recording areas and a real controller.
#include "RecordingDtm.h"

#include "dtmgui/EditModel.h"
#include "dtmgui/sensor/EditModel.h"
#include "ActionArea.h"
#include "ComboBoxSetEventImpl.h"
#include "TextDataSetEventImpl.h"
#include "ViewRequestEventImpl.h"
#include "FdtSplitterWindow.h"
#include "UIController.h"

#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

namespace {

using Calls = std::vector<std::wstring>;

// Notes the text setters in call order as "operation(text)", so a test can compare a whole update
// with one list. Setters for bitmaps, resource ids and windows are accepted silently and leave no
// trace.
struct RecordingIdentification : IIdentificationArea {
    Calls calls;
    // The length test keeps a null pointer out of the concatenation; an absent text is logged like
    // an empty one, as in "Line2()".
    void Log(const wchar_t* op, const _bstr_t& text) { calls.push_back(std::wstring(op) + L"(" + (text.length() ? static_cast<const wchar_t*>(text) : L"") + L")"); }
    void SetLine1Text(const _bstr_t& t) override { Log(L"Line1", t); }
    void SetLine2Text(const _bstr_t& t) override { Log(L"Line2", t); }
    void SetLine3Text(const _bstr_t& t) override { Log(L"Line3", t); }
    void SetPicture(HBITMAP) override {}
    void LoadPicture(UINT) override {}
    void LoadPictureFile(const _bstr_t& t) override { Log(L"Picture", t); }
    void SetLogo(HBITMAP) override {}
    void LoadLogo(UINT) override {}
    void LoadLogoFile(const _bstr_t& t) override { Log(L"Logo", t); }
    void SetLink(const _bstr_t& t) override { Log(L"LogoLink", t); }
    void SetLogoLink(const _bstr_t& t) override { Log(L"LogoLink", t); }
    void SetPictureLink(const _bstr_t& t) override { Log(L"PictureLink", t); }
    void SetController(IUIController*) override {}
    void SetExtraWindow(IApplicationView*) override {}
    void ShowExtraWindow(bool) override {}
    HWND GetWindow() const override { return nullptr; }
    void SetBackgroundFile(const _bstr_t&) override {}
};

// Logs the message text and the progress bar's calls. The state setters do nothing, so a call to
// one of them does not disturb the expected lists.
struct RecordingStatus : IStatusArea {
    Calls calls;
    void Log(const std::wstring& call) { calls.push_back(call); }
    void SetMessageText(const _bstr_t& t) override { Log(L"Message(" + std::wstring(t.length() ? static_cast<const wchar_t*>(t) : L"") + L")"); }
    void SetConnectionState(LONG) override {}
    void SetDataSetState(LONG) override {}
    void SetDataSource(LONG) override {}
    void SetDiagnosisState(LONG) override {}
    void EnableDiagnosisClick(bool) override {}
    void SetCommunicating(bool) override {}
    void Reserved(LONG) override {}
    void SetDirectMode(bool) override {}
    void SetModificationState(LONG) override {}
    void SetUserLevel(LONG) override {}
    void ShowProgress(bool show) override { Log(show ? L"Show" : L"Hide"); }
    void HideDataSetState() override {}
    void SetProgressRange(SHORT a, SHORT b) override { Log(L"Range(" + std::to_wstring(a) + L"," + std::to_wstring(b) + L")"); }
    // The comma operator logs first and then supplies the 0 that the interface wants as a result.
    LONG SetProgressPos(LONG p) override { return Log(L"Pos(" + std::to_wstring(p) + L")"), 0; }
    LONG DeltaProgressPos(LONG) override { return 0; }
    LONG SetProgressStep(LONG) override { return 0; }
};

struct RecordingActions : IActionArea {
    Calls calls;
    // Last known state by button id. Reading a missing id with [] yields false and also inserts
    // it, so a test for a button that must not exist has to use count.
    std::map<LONG, bool> enabled;
    void EnableAction(LONG id, bool e) override { enabled[id] = e; }
    // Changes just the ids already in the map; a button added later starts enabled whatever was
    // set here.
    void EnableAll(bool e) override
    {
        for (auto& [id, on] : enabled)
            on = e;
    }
    bool AddActionAt(LONG, const _bstr_t&, LONG, const RECT&) override { return true; }
    // Logs id, caption and alignment, with " auto" at the end when the width is automatic, for
    // example "10 EditModelInitializeActionArea01 0".
    bool AddAction(LONG id, const _bstr_t& caption, LONG alignment, bool autoWidth) override
    {
        calls.push_back(std::to_wstring(id) + L" " + static_cast<const wchar_t*>(caption) + L" " + std::to_wstring(alignment) +
                        (autoWidth ? L" auto" : L""));
        enabled[id] = true;
        return true;
    }
    bool RemoveAction(LONG) override { return true; }
    bool SetImage(const _bstr_t&) override { return true; }
    bool SetText(const _bstr_t&, const LOGFONTW&, COLORREF) override { return true; }
    void RemoveAll() override {}
    bool SetActionText(LONG, const _bstr_t&) override { return true; }
    void ShowHelpButton(bool) override {}
};

// Texts are their keys, so the test sees which key was asked.
struct KeyTexts : ITextResource {
    _bstr_t GetText(const _bstr_t& key) override { return key; }
    _bstr_t GetTextById(LONG id) override { return _bstr_t(std::to_wstring(id).c_str()); }
};

class SensorEditModelTest : public ::testing::Test {
protected:
    // The controller gets its splitter and areas before the model is attached and handed over, so
    // the model's first update already finds them in place.
    void SetUp() override
    {
        parent = uitest::Make(nullptr, 0, 0, 800, 500);
        splitter.Create(parent, RECT{0, 0, 800, 500});
        controller.SetSplitter(&splitter);
        controller.SetIdentificationArea(&identification, nullptr);
        controller.SetStatusArea(&status, nullptr, nullptr);
        controller.SetActionArea(&actions, nullptr, nullptr, nullptr);
        controller.SetDataSetLocked(true);
        // The tag "DEV" given here is the one that comes back in the close request.
        model.Attach(&controller, &texts, static_cast<IDTMBaseServices*>(dtm), L"DEV", L"ZelModbusDTM_GUI.ZELmodbusView");
        controller.SetEditModel(&model);
    }
    void TearDown() override
    {
        // The model lets go of the DTM first; the Release after it gives up the fixture's own
        // reference from new.
        model.ReleaseDtm();
        dtm->Release();
        DestroyWindow(parent);
    }

    // Takes the path of a real notification: into the controller, which passes the kind and the
    // text on to its current edit model.
    void Send(LONG kind, const wchar_t* text) { controller.ApplyUpdate(kind, text); }

    HWND parent = nullptr;
    CFdtSplitterWindow splitter;
    CUIController controller;
    RecordingIdentification identification;
    RecordingStatus status;
    RecordingActions actions;
    KeyTexts texts;
    // Created with new and ended by Release in TearDown, not by delete, because the model holds it
    // as a COM object.
    guitest::RecordingDtm* dtm = new guitest::RecordingDtm;
    // Declared last and so destroyed first, while the controller, the areas and the texts it was
    // attached to still exist.
    sensorgui::CEditModel model;
};

TEST_F(SensorEditModelTest, IdentificationLineFillsTheBandInOrder)
{
    // Asked from the model's own helper, so the expected path does not depend on where the tests
    // are run.
    const std::wstring logo = static_cast<const wchar_t*>(CEditModelBase::GetResourcePath(L"Resources\\Talvoren.bmp"));
    struct Case {
        const wchar_t* text;
        Calls expected;
    };
    const Case cases[] = {
        {L"p.bmp;http://s;Name;Serial;Point;l.bmp",
         {L"Picture(p.bmp)", L"PictureLink(http://s)", L"Line1(Name)", L"Line2(Serial)", L"Line3(Point)", L"Logo(l.bmp)"}},
        {L"p.bmp;;Name;Serial;Point;l.bmp",
         {L"Picture(p.bmp)", L"PictureLink()", L"Line1(Name)", L"Line2(Serial)", L"Line3(Point)", L"Logo(l.bmp)"}},
        {L"a;b;c;d;e",
         {L"Picture(a;b;c;d;e)", L"PictureLink()", L"Line1()", L"Line2()", L"Line3(EditModelOnUpdateUI01)", L"Logo(" + logo + L")"}},
        {L"a;b;c;d;e;f;g",
         {L"Picture(a;b;c;d;e;f;g)", L"PictureLink()", L"Line1()", L"Line2()", L"Line3(EditModelOnUpdateUI01)", L"Logo(" + logo + L")"}},
        {L"NoSensor.bmp",
         {L"Picture(NoSensor.bmp)", L"PictureLink()", L"Line1()", L"Line2()", L"Line3(EditModelOnUpdateUI01)", L"Logo(" + logo + L")"}},
        // A field's own ";" and "%" as the DTM joins them: the sensor's
        // texts stay in their lines, a folder's name in its path.
        {L"p.bmp;;Name;Serial;Point: Tank 1%3B Inlet 100%25;l.bmp",
         {L"Picture(p.bmp)", L"PictureLink()", L"Line1(Name)", L"Line2(Serial)", L"Line3(Point: Tank 1; Inlet 100%)", L"Logo(l.bmp)"}},
        {L"C:\\a%3Bb\\NoSensor.bmp",
         {L"Picture(C:\\a;b\\NoSensor.bmp)", L"PictureLink()", L"Line1()", L"Line2()", L"Line3(EditModelOnUpdateUI01)", L"Logo(" + logo + L")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.text));
        // The fixture is shared by the cases, so the calls of the previous one have to go first.
        identification.calls.clear();
        Send(40, c.text);
        EXPECT_EQ(identification.calls, c.expected);
    }
}

TEST_F(SensorEditModelTest, PageRequestShowsThePageByItsNumber)
{
    Send(20, L"1000");
    ASSERT_FALSE(dtm->calls.empty());
    EXPECT_EQ(dtm->calls.back(), L"ShowView 1000") << "the page does not exist yet: the DTM is asked for it";
    // Page numbers are read strictly: no empty text, sign or trailing letters, and 4294967296 is
    // 2^32, one more than a ULONG holds. ToULongBase10 would have accepted these, reading "10x" as
    // 10.
    for (const wchar_t* bad : {L"", L"-5", L"10x", L"4294967296"}) {
        SCOPED_TRACE(platform::ToUtf8(bad));
        EXPECT_ANY_THROW(Send(20, bad));
    }
    // Pins the wording for the empty text. The loop above has already shown that this input
    // throws, so the handler is reached.
    try {
        Send(20, L"");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Input is empty");
    }
}

TEST_F(SensorEditModelTest, ProgressAndErrorTextReachTheStatusBar)
{
    // Update 50 carries three forms: "true" opens the bar, a number moves it and "false" hides it.
    Send(50, L"true");
    Send(50, L"40");
    Send(50, L"false");
    Send(60, L"No answer from the sensor");
    // Range and position are set before the bar is shown, so it does not appear with the values of
    // an earlier run. The number 40 is a position between 0 and 100.
    EXPECT_EQ(status.calls, (Calls{L"Range(0,100)", L"Pos(0)", L"Show", L"Pos(40)", L"Hide", L"Message(No answer from the sensor)"}));
}

TEST_F(SensorEditModelTest, ActionEndLeavesBusyStateAndDisablesApply)
{
    model.Initialize();
    EXPECT_EQ(actions.calls, (Calls{L"10 EditModelInitializeActionArea01 0", L"20 EditModelInitializeActionArea02 0",
                                    L"30 EditModelInitializeActionArea03 0"}));
    // Update 24 enters the busy state and 22 leaves it. In between editing is off, and so is
    // button 20, which comes back at the end.
    Send(24, L"");
    EXPECT_TRUE(model.IsBusy());
    EXPECT_FALSE(controller.IsEditAllowed());
    EXPECT_FALSE(actions.enabled[20]);
    // Sent while busy on purpose: the end of the action switches apply off after it, so the DTM
    // has to send 30 again once the action is over.
    Send(30, L"true");
    Send(22, L"");
    EXPECT_FALSE(model.IsBusy());
    EXPECT_TRUE(actions.enabled[20]);
    EXPECT_FALSE(actions.enabled[10]) << "apply stays off after the action, whatever 30 said";
    Send(30, L"true");
    EXPECT_TRUE(actions.enabled[10]);
    Send(32, L"false");
    EXPECT_TRUE(actions.enabled[10]) << "32 means nothing to the device DTM's control";
    // Checked with count because enabled[40] would create the very entry whose absence is tested.
    EXPECT_FALSE(actions.enabled.count(40));
}

// The page asks for the apply button after a value reached it, some time
// after the person set it. A choice stepped to with the keys leaves the
// focus where the person has it then, in the choice or already in the next
// field; a choice picked from the list and a typed value move it to Apply.
TEST_F(SensorEditModelTest, TheApplyButtonTakesTheFocusOnlyAfterAValueThatWasNotSteppedTo)
{
    controltemplates::Ensure();
    // A real bar replaces the recording one, since the focus needs an actual window to move to.
    CActionArea bar;
    ASSERT_TRUE(bar.Create(parent));
    controller.SetActionArea(&bar, &bar, &bar, bar);
    model.Initialize();
    HWND apply = bar.GetActionWindow(10);
    ASSERT_TRUE(apply);
    // Plain windows are enough for the two fields: the events are made by hand, and the windows
    // just hold the focus.
    HWND choice = uitest::Make(parent, 0, 0, 100, 20);
    HWND next = uitest::Make(parent, 0, 30, 100, 20);
    const CChoice h(L"H", L"H", 4);

    struct Case {
        const char* what;
        bool stepped;
        bool typed;
        // Where the focus is when update 70 arrives, which may be another field than the one the
        // value was set in.
        HWND focusAtTheRequest;
        HWND expected;
    };
    const Case cases[] = {
        {"stepped, still choosing", true, false, choice, choice},
        {"stepped, then Tab to the next field", true, false, next, next},
        {"picked from the list", false, false, choice, apply},
        {"typed", false, true, next, apply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The steps keep the order of real use: focus in the field, the value's event, perhaps a
        // move to the next field, then the request. The model must remember from the event how the
        // value was set, as update 70 does not tell.
        SetFocus(c.typed ? next : choice);
        if (c.typed) {
            CTextDataSetEventImpl typed(6100, 6112, L"password", L"1", true, false);
            model.OnTextDataSet(typed);
        } else {
            // The last argument marks a choice reached with the keys. With it the focus stays put;
            // without it the request moves the focus to Apply.
            CComboBoxSetEventImpl set(6100, 6111, L"level", h, 4, false, c.stepped);
            model.OnComboBoxSet(set);
        }
        SetFocus(c.focusAtTheRequest);
        Send(70, L"false");
        EXPECT_EQ(GetFocus(), c.expected);
    }
    // The bar is a local object and dies with this test, while the controller lives on into
    // TearDown; giving it the recording area again keeps it from holding pointers to a destroyed
    // bar.
    controller.SetActionArea(&actions, nullptr, nullptr, nullptr);
}

TEST_F(SensorEditModelTest, CloseRequestGoesToTheDtmUnderTheSystemTag)
{
    Send(90, L"");
    EXPECT_EQ(dtm->calls.back(), L"CloseRequest DEV");
}

} // namespace

namespace {

// The communication DTM's edit model: the generic table.
class CommEditModelTest : public SensorEditModelTest {
protected:
    // The base builds the window, the controller and the areas that comm needs. Setting the edit
    // model a second time makes comm the receiver of the updates in these tests.
    void SetUp() override
    {
        SensorEditModelTest::SetUp();
        comm.Attach(&controller, &texts, static_cast<IDTMBaseServices*>(dtm), L"COMM", L"ZelCommDTM_GUI.RfView");
        controller.SetEditModel(&comm);
    }
    void TearDown() override
    {
        // The DTM is shared with the base fixture, so comm has to let go of it before the base
        // gives up the last reference.
        comm.ReleaseDtm();
        SensorEditModelTest::TearDown();
    }
    CEditModel comm;
};

TEST_F(CommEditModelTest, PageRequestsAndValuesReachTheDtm)
{
    CViewRequestEventImpl request(300);
    controller.HandleEvent(request);
    // Repeating the request for the page already asked for must not reach the DTM again.
    controller.HandleEvent(request);
    EXPECT_EQ(std::count(dtm->calls.begin(), dtm->calls.end(), L"ShowView 300"), 1) << "the same page is asked once";
    EXPECT_FALSE(actions.enabled[10]);

    // The fifth argument says whether the control found the value valid. With false the model
    // stops before the DTM, so the last recorded call is still the page request.
    CTextDataSetEventImpl unchecked(300, 1, L"Port", L"COM9", false, false);
    EXPECT_FALSE(controller.HandleEvent(unchecked));
    EXPECT_EQ(dtm->calls.back(), L"ShowView 300") << "a value its control refused is not offered";
    // Now the value is valid and does reach the DTM, which turns it down. The refusal comes back
    // twice: as false from HandleEvent and as a rejection with a message in the event.
    dtm->acceptValues = false;
    CTextDataSetEventImpl refused(300, 1, L"Port", L"COM9", true, false);
    EXPECT_FALSE(controller.HandleEvent(refused));
    EXPECT_EQ(dtm->calls.back(), L"SetValue Port=COM9");
    EXPECT_TRUE(refused.IsRejected());
    EXPECT_EQ(refused.GetMessage(), _bstr_t(L"EditModelOnCB-TDChanged01"));

    Send(40, L"");
    EXPECT_EQ(dtm->calls.back(), L"SetValue Port=COM9") << "update 40 matters only on page 200";
}

TEST_F(CommEditModelTest, ProgressPictureAndBusyStateFollowTheCommunicationTable)
{
    // Progress travels under 60 here, not 50 as with the sensor. "TRUE" is not taken for "true":
    // it just sets the position to 0, with no new range and no second Show.
    Send(60, L"true");
    Send(60, L"TRUE");
    Send(60, L"false");
    EXPECT_EQ(status.calls, (Calls{L"Range(0,100)", L"Pos(0)", L"Show", L"Pos(0)", L"Hide"}));
    Send(50, L"a.bmp;b");
    EXPECT_EQ(identification.calls, (Calls{L"Picture(a.bmp;b)", L"PictureLink()"})) << "two parts: the whole text, unchanged";
    identification.calls.clear();
    // Split at the two real separators first and decoded afterwards, so "a%3B.bmp" becomes
    // "a;.bmp" before its resource path is built.
    Send(50, L"a%3B.bmp;http://x;Level%3B S");
    EXPECT_EQ(identification.calls, (Calls{L"Picture(" + CEditModelBase::GetResourcePath(L"a;.bmp").str() + L")",
                                            L"PictureLink(http://x)", L"Line3(Level; S)"}))
        << "three parts, each with its own \";\"";
    identification.calls.clear();
    Send(50, L"C:\\a%3Bb.bmp");
    EXPECT_EQ(identification.calls, (Calls{L"Picture(C:\\a;b.bmp)", L"PictureLink()"})) << "a picture alone, its own \";\" in it";
    comm.Initialize();
    // This control has button 40 as its first, with alignment 1, where the sensor's buttons have
    // alignment 0.
    EXPECT_EQ(actions.calls.front(), L"40 EditModelInitializeActionArea01 1");
    // The numbers mean something else than in the sensor's table: 22 starts the busy state here
    // and ends it there, and 20 ends it here where the sensor's model takes it as a page request.
    Send(22, L"");
    EXPECT_TRUE(comm.IsBusy());
    Send(20, L"");
    EXPECT_FALSE(comm.IsBusy());
    EXPECT_FALSE(actions.enabled[10]);
}

} // namespace
