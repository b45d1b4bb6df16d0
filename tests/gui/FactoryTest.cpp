// The control factory: which element makes which control, how its
// attributes are read, automatic ids, and a picture of every control.
#include "ControlFixture.h"

#include "FdtComboBoxControl.h"
#include "FdtStaticTextControl.h"
#include "FdtTextControl.h"

#include "platform/ui/render.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace guitest;

namespace {

// Drives the control factory with XML text and checks what comes out. A test passes an element to
// the fixture's Make, which hands back the control or null, and then reads the control's getters,
// its window style or the fake view's records. Data sends a later ControlData element to a control
// that already exists, so tests can tell what is fixed at creation from what follows the data.
// View, controller and list of made controls belong to the fixture, and controls are found in that
// list in the order they were made.
class Factory : public ControlFixture {};

// An id that reads as 0 counts as none: 'abc' and '0' take the next automatic numbers, 20002 and
// 20003, just like the two elements without the attribute. '12abc' is read up to its first
// non-digit and keeps 12, so it uses up no automatic number.
TEST_F(Factory, AutomaticIdsStartAt20000AndGoOn)
{
    // The counter is the process's and never goes back, whatever this
    // program made before: the first ids are taken in a process of their
    // own, which runs this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through stderr, which is matched against the expected line. If one
    // Make returns null nothing is printed, and the test fails on the text although the exit code
    // is still 0. _Exit runs no destructors and flushes nothing, hence the explicit fflush before
    // it.
    EXPECT_EXIT(
        {
            auto* first = Make(L"<FdtTextControl tag='a'/>");
            auto* second = Make(L"<FdtCaptionControl label='b'/>");
            auto* letters = Make(L"<FdtStaticTextControl controlId='abc'/>");
            auto* zero = Make(L"<FdtTextControl controlId='0'/>");
            auto* digits = Make(L"<FdtTextControl controlId='12abc'/>");
            if (first && second && letters && zero && digits)
                std::fprintf(stderr, "ids %lu %lu %lu %lu %lu\n", static_cast<unsigned long>(first->GetControlId()),
                             static_cast<unsigned long>(second->GetControlId()), static_cast<unsigned long>(letters->GetControlId()),
                             static_cast<unsigned long>(zero->GetControlId()), static_cast<unsigned long>(digits->GetControlId()));
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "ids 20000 20001 20002 20003 12\n");
}

// Names are matched with their case, so fdtTextControl makes nothing. An unknown element and a
// comment node are answered with null too, not with an exception.
TEST_F(Factory, ElementNamesAndNodeKinds)
{
    struct Case {
        const wchar_t* xml;
        const wchar_t* type; // null: no control
    };
    for (const Case& c : std::vector<Case>{{L"<FdtTextControl/>", L"FdtTextControl"},
                                           {L"<FdtPackedAsciiControl/>", L"FdtPackedAsciiControl"},
                                           {L"<FdtStaticTextControl/>", L"FdtStaticTextControl"},
                                           {L"<FdtCaptionControl/>", L"FdtCaptionControl"},
                                           {L"<FdtComboBoxControl/>", L"FdtComboBoxControl"},
                                           {L"<FdtOptionControl/>", L"FdtOptionControl"},
                                           {L"<FdtBitEnumeratedControl/>", L"FdtBitEnumeratedControl"},
                                           {L"<FdtButtonControl/>", L"FdtButtonControl"},
                                           {L"<FdtIPAddressControl/>", L"FdtIPAddressControl"},
                                           {L"<fdtTextControl/>", nullptr},
                                           {L"<SomethingElse/>", nullptr},
                                           {L"<!-- a comment -->", nullptr}}) {
        IFdtControl* control = Make(c.xml);
        // Null is turned into the word "none" so that both outcomes compare as strings and a
        // failure prints the type that was really made.
        std::wstring type = control ? W(control->GetControlType()) : L"none";
        EXPECT_EQ(c.type ? c.type : L"none", type) << c.xml;
    }
    // The factory accepts a null node and answers null, so a caller may pass on the result of a
    // failed search.
    EXPECT_EQ(nullptr, CFdtControlFactory::GetInstance().CreateControl(nullptr, m_view.get(), &m_controller, 0));
}

// Explores the edges of each attribute: zero, text that is no number, and values other than "1"
// for a flag. The outcome differs by attribute and by control type, so a rule seen on one must not
// be assumed for another.
TEST_F(Factory, LayoutAttributes)
{
    // Zeros given here are real values, not "unset": y and the field width become 0, and
    // newRow='0' switches the new row off. Only the column 'x1' falls back, to 1.
    auto* moved = Make<CFdtTextControl>(L"<FdtTextControl controlId='1' groupType='2'><Location x='5' y='0' newRow='0' column='x1'/>"
                                        L"<OverwriteSize controlWidth='0'/></FdtTextControl>");
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(5, moved->GetPosition().x);
    EXPECT_EQ(0, moved->GetPosition().y);
    EXPECT_FALSE(moved->IsNewRow());
    EXPECT_EQ(1, moved->GetColumn()) << "a column that does not convert";
    EXPECT_EQ(2, moved->GetGroupType());
    EXPECT_EQ(0, moved->GetFieldWidth()) << "a text field takes width 0";

    // The same controlWidth='0' that a text field takes leaves the combo box at 150. The Choice
    // sits under an element of another name, which shows that the search for choices goes by
    // descendants and not by a fixed parent.
    auto* combo = Make<CFdtComboBoxControl>(L"<FdtComboBoxControl controlId='2'><OverwriteSize controlWidth='0'/>"
                                            L"<Extra><Choice caption='Loose' tag='l'/></Extra></FdtComboBoxControl>");
    EXPECT_EQ(150, combo->GetFieldWidth()) << "a combo box keeps its width";
    EXPECT_EQ(1, combo->GetChoices().GetCount()) << "a Choice anywhere below counts";

    // stringLength='0' is stored as -1, meaning there is no length to size by, so autoSize leaves
    // the width at 150.
    auto* still = Make<CFdtTextControl>(L"<FdtTextControl controlId='3' stringLength='0' autoSize='1' enabled='true'/>");
    EXPECT_EQ(-1, still->GetStringLength());
    EXPECT_EQ(150, still->GetFieldWidth());
    EXPECT_TRUE(GetWindowLongPtrW(still->m_hWnd, GWL_STYLE) & ES_READONLY) << "only \"1\" enables";
    // Read-only was settled at creation. A later enabled='1' in the data does not lift it, so the
    // style bit must still be set.
    Data(still, L"<ControlData enabled='1'/>");
    EXPECT_TRUE(GetWindowLongPtrW(still->m_hWnd, GWL_STYLE) & ES_READONLY) << "read-only for good";

    // With a usable length the width has to hold ten of the wide letter W plus 6 pixels. The check
    // is a lower bound, since the field may be wider.
    auto* sized = Make<CFdtTextControl>(L"<FdtTextControl controlId='4' stringLength='10' autoSize='1'/>");
    EXPECT_GE(sized->GetFieldWidth(), 10 * GetTextWidth(View(), L"W", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))) + 6);

    // Three label lines give three times the text height, measured on "(".
    auto* secret = Make<CFdtTextControl>(L"<FdtTextControl controlId='7' isPassword='1'><OverwriteLabelLines labelLines='3'/>"
                                         L"</FdtTextControl>");
    EXPECT_TRUE(GetWindowLongPtrW(secret->m_hWnd, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(3 * GetTextHeight(View(), L"("), secret->GetLabelHeight());
    // One label line is not simply one text height: the label stays 32 high, so the multiplication
    // seen with three lines does not apply here.
    auto* oneLine = Make<CFdtTextControl>(L"<FdtTextControl controlId='9'><OverwriteLabelLines labelLines='1'/></FdtTextControl>");
    EXPECT_EQ(32, oneLine->GetLabelHeight());

    // Unlike the column above, a groupType that does not convert is an error: the exception leaves
    // Make and no control is returned.
    EXPECT_THROW(Make(L"<FdtTextControl controlId='5' groupType='abc'/>"), std::runtime_error);
    EXPECT_EQ(20, Make<CFdtStaticTextControl>(L"<FdtStaticTextControl controlId='6'/>")->GetSize().cy);
}

// One control receives all rows in turn, so each row also tests the change from the status before
// it. A tooltip left over from an earlier row would be found in the view's map and fail the count.
TEST_F(Factory, StatusFollowsControlData)
{
    auto* field = Make<CFdtTextControl>(L"<FdtTextControl controlId='8' tag='t'/>", L"<ApplicationArea enableIconTooltip='1'/>");
    HWND icon = field->GetStatusIconWindow();
    struct Case {
        const wchar_t* data;
        ControlStatus status;
        const wchar_t* tooltip;
    };
    // Flags count only as "0" or "1": the words in the first row change nothing and the status
    // stays normal. semanticError works by being present, even when empty, and it takes away the
    // tooltip that the row before had set.
    for (const Case& c : std::vector<Case>{{L"<ControlData tag='t' available='false' modified='true'/>", ControlStatusNormal, nullptr},
                                           {L"<ControlData tag='t' refreshing='1'/>", ControlStatusRefreshing,
                                            L"This value is read from device periodically!"},
                                           {L"<ControlData tag='t' modified='1'/>", ControlStatusModified, L"This value is modified!"},
                                           {L"<ControlData tag='t' available='0'/>", ControlStatusNotAvailable, L"Value is not available!"},
                                           {L"<ControlData tag='t' semanticError=''/>", ControlStatusInvalid, nullptr},
                                           {L"<ControlData tag='t'/>", ControlStatusNormal, nullptr}}) {
        Data(field, c.data);
        EXPECT_EQ(c.status, field->GetStatus()) << c.data;
        // The count comes before the lookup because operator[] on the map inserts an empty entry
        // for a missing window, which would then count as a tooltip.
        EXPECT_EQ(c.tooltip ? 1u : 0u, m_view->tooltips.count(icon)) << c.data;
        if (c.tooltip) {
            EXPECT_EQ(c.tooltip, m_view->tooltips[icon]);
        }
        // Each status has its own icon id, with 30 left for the invalid one. Handles can be
        // compared directly because GetIconById gives the same handle for the same id.
        EXPECT_EQ(GetIconById(c.status == ControlStatusNormal ? 34 : c.status == ControlStatusRefreshing ? 16 :
                              c.status == ControlStatusModified ? 31 : c.status == ControlStatusNotAvailable ? 29 : 30),
                  reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)));
    }
    // The last row left the status normal, so the first of these two updates is a change and the
    // second is not: the counter rises by exactly one.
    int refreshes = m_view->refreshes;
    Data(field, L"<ControlData tag='t' modified='1'/>");
    Data(field, L"<ControlData tag='t' modified='1'/>");
    EXPECT_EQ(refreshes + 1, m_view->refreshes) << "the view hears of a change once";
    // A helpContextID of -1 does not overwrite the 77 set just before.
    Data(field, L"<ControlData tag='t' helpContextID='77'/>");
    Data(field, L"<ControlData tag='t' helpContextID='-1'/>");
    EXPECT_EQ(77u, field->GetHelpContextId());
}

// Lays out ten controls in one view, gives three of them data, and checks the texts in the window
// tree before taking the picture.
TEST_F(Factory, EveryControlRendersInAPicture)
{
    // The larger view must replace the fixture's before the first Make, because controls are
    // created for the view that m_view holds at that moment.
    m_view = std::make_unique<FakeView>(640, 560);
    // The image element below names the file without a directory, so the file is written to the
    // current directory. The absolute path keeps pointing at it for the removal.
    std::filesystem::path bitmap = std::filesystem::absolute("gui_snapshot_picture.bmp");
    {
        // A 2 x 2 picture: white background, one blue pixel.
        const unsigned char bmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
                                     0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0};
        // The stream is a temporary and closes at the end of this statement, so the bytes are on
        // disk before the image control is made.
        std::ofstream(bitmap, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof(bmp));
    }
    const std::vector<std::wstring> layout{
        L"<FdtCaptionControl controlId='1' label='Measurement'><Location y='4'/></FdtCaptionControl>",
        L"<FdtTextControl controlId='2' tag='t' label='Temperature' unit='degC'><Location y='30'/></FdtTextControl>",
        L"<FdtPackedAsciiControl controlId='3' tag='p' label='Tag name'><Location y='66'/></FdtPackedAsciiControl>",
        L"<FdtStaticTextControl controlId='4' label='Values are read every second.'><Location x='1' y='100'/></FdtStaticTextControl>",
        L"<FdtComboBoxControl controlId='5' tag='c' label='Mode'><Location y='126'/><ChoiceCollection><Choice caption='Fast' tag='f'/>"
        L"</ChoiceCollection></FdtComboBoxControl>",
        L"<FdtOptionControl controlId='6' tag='o' label='Range' horizontal='1'><Location y='162'/><Choice caption='Low' tag='l'/>"
        L"<Choice caption='High' tag='h'/></FdtOptionControl>",
        L"<FdtBitEnumeratedControl controlId='7' tag='b' label='Alarms'><Location y='198'/><BitEnumerator value='1' label='Low'/>"
        L"<BitEnumerator value='2' label='High'/></FdtBitEnumeratedControl>",
        L"<FdtIPAddressControl controlId='8' tag='ip' label='Address' value='10.0.0.1'><Location y='264'/></FdtIPAddressControl>",
        L"<FdtButtonControl controlId='9' tag='go' label='Apply' actionId='10'><Location x='200' y='300'/></FdtButtonControl>",
        L"<FdtImageControl controlId='10' imagePath='gui_snapshot_picture.bmp'><Location x='400' y='300'/></FdtImageControl>"};
    for (const auto& element : layout) {
        IFdtControl* control = Make(element);
        ASSERT_NE(nullptr, control) << element;
        // A cross-cast: the control is known here as IFdtControl, and its layout side is a
        // separate interface of the same object.
        dynamic_cast<ILayoutItem*>(control)->SetLayoutWidth(600);
    }
    // Indexes follow the layout list: 1 is the text field, 4 the combo box, 6 the bit field. The
    // combo box is given the tag 'f' and is expected to show the caption "Fast"; the value 2
    // matches the enumerator labelled "High".
    Data(m_controls[1].get(), L"<ControlData tag='t' value='21.5' modified='1'/>");
    Data(m_controls[4].get(), L"<ControlData tag='c' value='f' refreshing='1'/>");
    Data(m_controls[6].get(), L"<ControlData tag='b' value='2'/>");

    std::wstring dump = platform::ui::DumpWindowTree(View());
    for (const wchar_t* text : {L"Measurement", L"21.5", L"degC", L"Values are read", L"Fast", L"High", L"Alarms", L"Apply"})
        EXPECT_NE(std::wstring::npos, dump.find(text)) << text;
    EXPECT_TRUE(uitest::Snapshot(View(), "gui_field_controls"));
    // The file is removed only after the picture has been taken, while the image control may still
    // need it.
    std::filesystem::remove(bitmap);
}

} // namespace
