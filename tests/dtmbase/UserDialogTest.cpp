/*
 * Checks how CUserDialog turns a call into an XML request to the frame and the frame's XML answer
 * into a number. Each test sets the answer on a fake frame, shows a dialog through the fake
 * container services, then parses the recorded request or reads the recorded log. The
 * five-argument ShowDialog returns a button code and answers 0 on failure, while the
 * three-argument one ignores the answer and lets exceptions through.
 */
#include "DtmTestSupport.h"
#include "FakeContainerServices.h"

#include "BaseException.h"
#include "UserDialog.h"

#include "platform/msxml/msxml.h"

using dtmtest::FakeFrame;

namespace {

// Holds a frame by raw pointer and owns one reference to it, so a test that swaps the frame has to
// release the old one and attach the new one.
class UserDialogTest : public testing::Test {
protected:
    UserDialogTest()
    {
        // COM has to be running before Requested creates its XML document.
        CoInitialize(nullptr);
        frame = FakeFrame::Create();
        services.SetContainer(frame);
    }
    ~UserDialogTest() override
    {
        // Detached first, so that the services do not keep a frame whose reference has just been
        // given up. COM is closed last.
        services.SetContainer(nullptr);
        frame->Release();
        CoUninitialize();
    }

    // The attribute of the one request the frame was asked.
    std::wstring Requested(const wchar_t* attribute)
    {
        // Exactly one call is expected, so a test that shows several dialogs needs a new frame for
        // each.
        EXPECT_EQ(frame->Calls().size(), 1u);
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        EXPECT_EQ(doc->loadXML(_bstr_t(frame->Calls().back().second.c_str())), VARIANT_TRUE);
        IXMLDOMNodePtr node = doc->selectSingleNode(_bstr_t(L"//FDTUserMessage/@") + attribute);
        return node ? _bstr_t(node->GetnodeValue()).str() : L"<none>";
    }
    static std::wstring Answer(const wchar_t* button)
    {
        return std::wstring(L"<FDT xmlns='x-schema:FDTUserMessageSchema.xml'><FDTUserMessage resultMessage='") + button + L"'/></FDT>";
    }

    dtmtest::RecordingLogger log;
    FakeFrame* frame;
    dtmtest::FakeContainerServices services;
};

// The first two fields and the pressed button go in; the result code and the two message words are
// expected out.
struct ChoiceCase {
    LONG buttons;
    LONG defaultButton;
    const wchar_t* pressed;
    LONG result;
    const wchar_t* messageButtons;
    const wchar_t* messageDefault;
};

// Default buttons count from 0 and results from 1: buttonNo is 6 as a default but 7 as a result.
// In the first row, 4 asks for buttonsYesNo, 6 preselects buttonNo, and pressing buttonYes returns
// 6. Unknown button sets fall back to buttonsOk with an empty default. Unknown words give 0, and
// so does ButtonYes, because case matters.
const ChoiceCase kChoices[] = {
    {4, 6, L"buttonYes", 6, L"buttonsYesNo", L"buttonNo"},
    {4, 6, L"buttonNo", 7, L"buttonsYesNo", L"buttonNo"},
    {4, 6, L"nobutton", 0, L"buttonsYesNo", L"buttonNo"},
    {0, 0, L"buttonAbort", 1, L"buttonsAbortRetryIgnore", L"buttonAbort"},
    {3, 1, L"buttonRetry", 2, L"buttonsRetryCancel", L"buttonRetry"},
    {1, 2, L"buttonIgnore", 3, L"buttonsOk", L"buttonIgnore"},
    {2, 3, L"buttonOk", 4, L"buttonsOkCancel", L"buttonOk"},
    {5, 4, L"buttonCancel", 5, L"buttonsYesNoCancel", L"buttonCancel"},
    {9, 7, L"ButtonYes", 0, L"buttonsOk", L""},
    {-1, -1, L"", 0, L"buttonsOk", L""},
};

} // namespace

TEST_F(UserDialogTest, ButtonsDefaultsAndResultCodes)
{
    for (const ChoiceCase& c : kChoices) {
        SCOPED_TRACE(_bstr_t(c.pressed).utf8());
        // A fresh frame for each row keeps its call list at one entry, as Requested demands.
        services.SetContainer(nullptr);
        frame->Release();
        frame = FakeFrame::Create();
        services.SetContainer(frame);
        frame->dialogAnswer = Answer(c.pressed);
        CUserDialog dialog(&services);
        EXPECT_EQ(dialog.ShowDialog(2, L"Title", L"Write now?", c.buttons, c.defaultButton), c.result);
        EXPECT_EQ(Requested(L"messageButtons"), c.messageButtons);
        EXPECT_EQ(Requested(L"messageDefault"), c.messageDefault);
    }
    // Even the unknown codes and words in the table count as ordinary input and log no error.
    EXPECT_TRUE(log.AtLevel(1).empty());
}

TEST_F(UserDialogTest, RequestCarriesTypeTitleAndText)
{
    // The last row shows that an unknown type, here 7, is sent as messageInformation.
    const struct {
        LONG type;
        const wchar_t* word;
    } types[] = {{0, L"messageExclamation"}, {1, L"messageInformation"}, {2, L"messageQuestion"}, {3, L"messageStop"}, {7, L"messageInformation"}};
    for (auto& t : types) {
        services.SetContainer(nullptr);
        frame->Release();
        frame = FakeFrame::Create();
        services.SetContainer(frame);
        frame->dialogAnswer = Answer(L"buttonOk");
        // The title and text hold markup characters and quotes, which must come back unchanged
        // once the request is parsed.
        CUserDialog(&services).ShowDialog(t.type, L"A <title>", L"Line 'one' & two", 2, 3);
        EXPECT_EQ(Requested(L"messageType"), t.word);
        EXPECT_EQ(Requested(L"title"), L"A <title>");
        EXPECT_EQ(frame->Calls().back().first, L"SystemTag1");
        IXMLDOMDocument2Ptr doc;
        doc.CreateInstance(__uuidof(DOMDocument30));
        doc->loadXML(_bstr_t(frame->Calls().back().second.c_str()));
        EXPECT_EQ(_bstr_t(doc->selectSingleNode(L"//TextLine/@fdt:string")->GetnodeValue()), _bstr_t(L"Line 'one' & two"));
        EXPECT_EQ(doc->GetdocumentElement()->GetnamespaceURI(), _bstr_t(L"x-schema:FDTUserMessageSchema.xml"));
    }
}

TEST_F(UserDialogTest, FailuresAnswerNoButton)
{
    // An answer without resultMessage: logged, 0.
    frame->dialogAnswer = L"<FDT><FDTUserMessage/></FDT>";
    // Both failures use buttons 4 and default 6, and the 0 shows that the default button is not
    // returned in place of an answer.
    EXPECT_EQ(CUserDialog(&services).ShowDialog(2, L"t", L"x", 4, 6), 0);
    auto errors = log.AtLevel(1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, L"Invalid XPath");
    EXPECT_EQ(errors[0].details, L"//@resultMessage");
    EXPECT_EQ(errors[0].name, L"");

    // A frame without a dialog service answers nothing: logged, 0.
    log.Clear();
    frame->offersDialog = false;
    EXPECT_EQ(CUserDialog(&services).ShowDialog(2, L"t", L"x", 4, 6), 0);
    EXPECT_EQ(log.AtLevel(1).size(), 1u);
}

TEST_F(UserDialogTest, NoticeAsksForOkAndIgnoresTheAnswer)
{
    // Text that cannot be parsed would show up as a logged error if the notice read its answer.
    frame->dialogAnswer = L"not even xml";
    CUserDialog(&services).ShowDialog(3, L"Note", L"Done.");
    EXPECT_EQ(Requested(L"messageButtons"), L"buttonsOk");
    EXPECT_EQ(Requested(L"messageDefault"), L"buttonOk");
    EXPECT_EQ(Requested(L"messageType"), L"messageStop");
    EXPECT_TRUE(log.AtLevel(1).empty());
}

TEST_F(UserDialogTest, NoticePassesFailuresOn)
{
    // Throws in place of the frame's answer, so both overloads meet the same failure: the notice
    // passes it on, the question turns it into 0.
    class Failing : public dtmtest::FakeContainerServices {
    public:
        _bstr_t UserDialog(const _bstr_t&) override { throw CBaseException(L"frame", 583, L"refused"); }
    } failing;
    EXPECT_THROW(CUserDialog(&failing).ShowDialog(1, L"t", L"x"), CBaseException);
    EXPECT_EQ(CUserDialog(&failing).ShowDialog(1, L"t", L"x", 4, 6), 0);
}
