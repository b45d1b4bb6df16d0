// Button, caption, image and IP-address fields.
#include "ControlFixture.h"

#include "FdtButtonControl.h"
#include "FdtCaptionControl.h"
#include "FdtIPAddressControl.h"
#include "FdtImageControl.h"

#include "platform/ui/clipboard.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace guitest;
using uitest::Press;
using uitest::Text;
using uitest::Type;

namespace {

// Builds each control from its XML description, feeds it ControlData and synthetic input, then
// checks its windows and the events that reached the controller. ControlFixture supplies Make,
// Data, View and m_controller. Events pile up over a test, so the expected counts are running
// totals, and setting a value through Data must not add to them.
class OtherControls : public ControlFixture {};

// The event carries the control's tag as its value and the action id beside it. A description
// without an actionId raises the event too, with -1.
TEST_F(OtherControls, ButtonRaisesItsActionWithItsTag)
{
    auto* button = Make<CFdtButtonControl>(L"<FdtButtonControl controlId='70' tag='apply' label='Apply' actionId='10'/>");
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(L"Apply", Text(button->m_hWnd));
    uitest::Click(button->m_hWnd, 10, 10);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(3, m_controller.events[0].kind);
    EXPECT_EQ(10, m_controller.events[0].actionId);
    EXPECT_EQ(L"apply", m_controller.events[0].value);

    // Return on the focused button clicks it through its parent.
    SetFocus(button->m_hWnd);
    platform::ui::PumpMessages();
    // The focused button takes the default style. The messages are pumped first so that anything
    // posted on the focus change has been handled.
    EXPECT_TRUE(GetWindowLongPtrW(button->m_hWnd, GWL_STYLE) & BS_DEFPUSHBUTTON);
    Press(VK_RETURN);
    EXPECT_EQ(2u, m_controller.events.size());

    // Placed at x 300 to keep it clear of the first button, since both stay in the view.
    auto* plain = Make<CFdtButtonControl>(L"<FdtButtonControl tag='none'><Location x='300'/></FdtButtonControl>");
    uitest::Click(plain->m_hWnd, 10, 10);
    ASSERT_EQ(3u, m_controller.events.size());
    EXPECT_EQ(-1, m_controller.events[2].actionId) << "no action id still raises";

    Data(button, L"<ControlData tag='apply' enabled='0' label='Applied'/>");
    EXPECT_FALSE(IsWindowEnabled(button->m_hWnd));
    EXPECT_EQ(L"Applied", Text(button->m_hWnd));
}

TEST_F(OtherControls, CaptionSeparatorRunsFromAfterTheTextToTheLayoutEdge)
{
    auto* caption = Make<CFdtCaptionControl>(L"<FdtCaptionControl controlId='71' label='Output'/>");
    ASSERT_NE(nullptr, caption);
    caption->SetLayoutWidth(600);
    // Converts the upper left corner to the caption's client area and adds width and height to it.
    // It reads the window anew at each call, so it also serves after the label has changed.
    auto separatorRect = [&] {
        RECT r{};
        GetWindowRect(caption->GetSeparatorWindow(), &r);
        POINT p{r.left, r.top};
        ScreenToClient(caption->m_hWnd, &p);
        return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    };
    RECT r = separatorRect();
    // The separator starts after the label and one blank, measured in the caption's own font;
    // another font would give another width.
    EXPECT_EQ(GetTextWidth(caption->m_hWnd, L"Output ", reinterpret_cast<HFONT>(SendMessageW(caption->m_hWnd, WM_GETFONT, 0, 0))), r.left);
    EXPECT_EQ(600, r.right);
    EXPECT_EQ(600, caption->GetSize().cx);
    int before = r.left;
    Data(caption, L"<ControlData label='Output settings'/>");
    EXPECT_GT(separatorRect().left, before);
}

// A 4 x 3 bitmap file: magenta top-left and one more magenta pixel, the
// rest other colours.
std::filesystem::path WriteBitmap(const std::string& name)
{
    // Bitmap rows must fill a multiple of 4 bytes. Four pixels of 3 bytes make 12, so no padding
    // is written; a width of 5 would give 15 and need one byte more.
    const int w = 4, h = 3, stride = w * 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(stride * h));
    // Rows are stored from the bottom up and colours as blue, green, red. Pixel (2, 1) thus starts
    // at (3 - 1 - 1) * 12 + 2 * 3 = 18.
    auto put = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b) {
        std::size_t at = static_cast<std::size_t>((h - 1 - y) * stride + x * 3);
        pixels[at] = b, pixels[at + 1] = g, pixels[at + 2] = r;
    };
    // The colours depend on the position, so the test can tell pixels apart: (1, 0) becomes (10,
    // 20, 0) and (3, 2) becomes (10, 60, 60).
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(x, y, 10, static_cast<unsigned char>(20 * x), static_cast<unsigned char>(30 * y));
    put(0, 0, 255, 0, 255);
    put(2, 1, 255, 0, 255);
    std::vector<unsigned char> file;
    // Writes the low byte first, as the format demands, whatever the byte order of the machine.
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        file.push_back(static_cast<unsigned char>(v));
        file.push_back(static_cast<unsigned char>(v >> 8));
    };
    file.push_back('B'), file.push_back('M');
    // The pixels start at 54, after a file header of 14 bytes and an info header of 40. With 36
    // bytes of pixels the file is 90 bytes long.
    u32(static_cast<std::uint32_t>(54 + pixels.size())), u32(0), u32(54);
    u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(static_cast<std::uint32_t>(pixels.size())), u32(2835), u32(2835), u32(0), u32(0);
    file.insert(file.end(), pixels.begin(), pixels.end());
    // Beside the program: a bare name is found in the module's folder.
    auto path = std::filesystem::absolute(name);
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before a control opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return path;
}

// Both magenta pixels have to turn into the button face, the one in the corner and the one inside,
// while their neighbours stay as written.
TEST_F(OtherControls, ImageKeyColourBecomesTheButtonFace)
{
    auto path = WriteBitmap("gui_image_key.bmp");
    auto* image = Make<CFdtImageControl>(L"<FdtImageControl controlId='72' actionId='5' imagePath='gui_image_key.bmp'/>");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(RGB(255, 0, 255), image->GetTransparentColor());
    EXPECT_EQ(4, image->GetSize().cx);
    // GetPixel needs the bitmap selected into a device context, and a bitmap can be in only one at
    // a time. The old object is put back before the DC is deleted, which frees the bitmap again
    // for the control.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image->GetDisplayBitmap());
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(face, GetPixel(dc, 0, 0));
    EXPECT_EQ(face, GetPixel(dc, 2, 1));
    EXPECT_EQ(RGB(10, 20, 0), GetPixel(dc, 1, 0)) << "other pixels keep their colour";
    EXPECT_EQ(RGB(10, 60, 60), GetPixel(dc, 3, 2));
    SelectObject(dc, old);
    DeleteDC(dc);

    // The width of 0 overrides the height of 50: the picture keeps its 3 rows. With both sizes
    // given, as for the next control, it is scaled to them.
    auto* ownSize = Make<CFdtImageControl>(L"<FdtImageControl controlId='76' width='0' height='50' imagePath='gui_image_key.bmp'>"
                                           L"<Location x='100'/></FdtImageControl>");
    EXPECT_EQ(3, ownSize->GetSize().cy) << "either size 0 loads the picture at its own size";
    auto* scaled = Make<CFdtImageControl>(L"<FdtImageControl controlId='77' width='8' height='6' imagePath='gui_image_key.bmp'>"
                                          L"<Location x='200'/></FdtImageControl>");
    EXPECT_EQ(8, scaled->GetSize().cx);

    uitest::Click(image->m_hWnd, 1, 1);
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(5, m_controller.events[0].actionId);

    EXPECT_EQ(nullptr, Make(L"<FdtImageControl controlId='73' imagePath='C:\\NoSuchPicture.bmp'/>")) << "no picture, no control";
    // Comes last because each control above loads the file by its name.
    std::filesystem::remove(path);
}

// The four fields count as one control: the focus may move among them freely, and only leaving the
// whole group after an edit sends the joined address.
TEST_F(OtherControls, IPAddressCommitsOnceWhenTheFocusLeavesAfterAChange)
{
    auto* address = Make<CFdtIPAddressControl>(L"<FdtIPAddressControl controlId='74' tag='ip' label='Address'/>");
    ASSERT_NE(nullptr, address);
    Data(address, L"<ControlData tag='ip' value='192.168.0.10'/>");
    EXPECT_EQ(L"192.168.0.10", W(address->GetText()));
    EXPECT_TRUE(m_controller.events.empty());

    SetFocus(address->GetField(0));
    platform::ui::PumpMessages();
    // Selects the old number so that typing replaces it: 192 becomes 10 and not a longer number.
    SendMessageW(address->GetField(0), EM_SETSEL, 0, -1);
    Type(L"10");
    Press(VK_TAB);
    SetFocus(address->GetField(1));
    platform::ui::PumpMessages();
    EXPECT_TRUE(m_controller.events.empty()) << "moving between the fields commits nothing";

    SetFocus(View());
    platform::ui::PumpMessages();
    ASSERT_EQ(1u, m_controller.events.size());
    EXPECT_EQ(2, m_controller.events[0].kind);
    EXPECT_EQ(L"10.168.0.10", m_controller.events[0].value);
    EXPECT_TRUE(m_controller.events[0].valid);

    // Leaving again without a change commits nothing; Return always does.
    SetFocus(address->GetField(2));
    platform::ui::PumpMessages();
    SetFocus(View());
    platform::ui::PumpMessages();
    EXPECT_EQ(1u, m_controller.events.size());
    SetFocus(address->GetField(3));
    Press(VK_RETURN);
    EXPECT_EQ(2u, m_controller.events.size());

    // A paste into a field is refused.
    platform::SetClipboardText(L"99");
    // With the whole field selected, an accepted paste would turn 10 into 99, so the unchanged
    // text proves the refusal.
    SendMessageW(address->GetField(3), EM_SETSEL, 0, -1);
    SendMessageW(address->GetField(3), WM_PASTE, 0, 0);
    EXPECT_EQ(L"10", Text(address->GetField(3)));
}

// The values fail in different ways, such as a part above 255, too few parts or letters. The
// fields show zeros for each of them, while the committed value keeps the text as it was sent.
TEST_F(OtherControls, IPAddressShowsZerosForValuesThatAreNoAddress)
{
    auto* address = Make<CFdtIPAddressControl>(L"<FdtIPAddressControl controlId='75' tag='ip'/>");
    for (const wchar_t* bad : {L"10.0.0.256", L"10.0.0", L"", L"a.b.c.d"}) {
        Data(address, std::wstring(L"<ControlData tag='ip' value='") + bad + L"'/>");
        EXPECT_EQ(L"0.0.0.0", W(address->GetText())) << bad;
        EXPECT_EQ(bad, W(address->GetCommittedValue()));
    }

    // Passing through the fields without an edit sends nothing: the DTM's
    // value stays, rather than being overwritten by the 0.0.0.0 shown.
    SetFocus(address->GetField(1));
    platform::ui::PumpMessages();
    SetFocus(View());
    platform::ui::PumpMessages();
    EXPECT_TRUE(m_controller.events.empty());
}

} // namespace
