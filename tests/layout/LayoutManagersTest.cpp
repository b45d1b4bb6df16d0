// The three layout managers over plain items: rows and groups of one
// column, two columns with their divider, and the measuring dummy.
#include "DoubleColumnLayout.h"
#include "IApplicationViewLayout.h"
#include "ILayoutItem.h"
#include "LayoutManagerFactory.h"
#include "SingleColumnLayout.h"

#include "tests/ui/uitest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Stands in for a control and records what a manager does to it. Group 0 asks for a row of its
// own, column 1 is the right one, and a layoutWidth of -1 means no manager has set a width.
class Item : public ILayoutItem {
public:
    Item(int width, int height, int group = 0, int column = 0, bool newRow = true) : m_size{width, height}
    {
        SetGroupType(group);
        SetColumn(column);
        SetNewRow(newRow);
    }
    SIZE GetSize() override { return m_size; }
    POINT GetPosition() override { return m_at; }
    void MoveTo(int x, int y) override { m_at = {x, y}; }
    void SetLayoutWidth(int width) override { layoutWidth = width; }

    POINT m_at{0, 0};
    SIZE m_size;
    int layoutWidth = -1;
};

// Owns its manager, so setting another deletes the previous one. The destructor body destroys the
// window first, which takes a divider child with it, and the manager is deleted afterwards as a
// member.
class View : public IApplicationViewLayout {
public:
    View() : window(uitest::Make(nullptr, 0, 0, 400, 300)) {}
    ~View() override { DestroyWindow(window); }
    ILayoutManager* GetLayoutManager() override { return manager.get(); }
    void SetLayoutManager(ILayoutManager* m) override { manager.reset(m); }
    void SetScrollSize(SIZE size) override { scrollSizes.push_back(size); }
    HWND GetLayoutWindow() override { return window; }

    HWND window;
    std::unique_ptr<ILayoutManager> manager;
    std::vector<SIZE> scrollSizes;
};

class LayoutManagers : public ::testing::Test {
protected:
    // A manager of the factory over the items, arranged once.
    void Arrange(const wchar_t* name, std::vector<Item>& items, bool divider = false)
    {
        view.SetLayoutManager(CLayoutManagerFactory::GetInstance().CreateLayoutManager(name, &view, divider));
        ASSERT_NE(view.manager, nullptr);
        // The manager is handed pointers into the vector, so the vector must not grow or go away
        // while the manager may still arrange.
        for (Item& item : items)
            view.manager->AddItem(&item);
        // A null item must be tolerated and leave the results unchanged.
        view.manager->AddItem(nullptr);
        view.manager->Arrange();
        // Each Arrange must report the scroll size exactly once. A test that calls this helper
        // again has to clear scrollSizes first.
        ASSERT_EQ(view.scrollSizes.size(), 1u);
    }
    SIZE Content() const { return view.scrollSizes.back(); }

    View view;
};

::testing::AssertionResult At(const Item& item, int x, int y)
{
    if (item.m_at.x == x && item.m_at.y == y)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << item.m_at.x << ", " << item.m_at.y << "), expected (" << x << ", " << y << ")";
}

TEST_F(LayoutManagers, FactoryKnowsExactlyThreeNames)
{
    for (const wchar_t* name : {L"SingleColumnLayout", L"DoubleColumnLayout", L"DummyLayout"})
        EXPECT_NE(std::unique_ptr<ILayoutManager>(CLayoutManagerFactory::GetInstance().CreateLayoutManager(name, &view, false)), nullptr);
    // Names must match exactly: another case, an empty name or a trailing space gives null and no
    // default layout.
    for (const wchar_t* name : {L"dummylayout", L"", L"SingleColumnLayout "})
        EXPECT_EQ(CLayoutManagerFactory::GetInstance().CreateLayoutManager(name, &view, false), nullptr);
    std::unique_ptr<ILayoutManager> columns(CLayoutManagerFactory::GetInstance().CreateLayoutManager(L"DoubleColumnLayout", &view, true));
    EXPECT_TRUE(dynamic_cast<CDoubleColumnLayout&>(*columns).HasVerticalDivider());
}

// Margin and gaps are 8. The second item starts at 8 + 100 + 8 = 116 and the second row at 8 + 30
// + 8 = 46. The content ends at the furthest edges without a trailing margin: 116 + 50 = 166 wide
// and 46 + 20 = 66 high.
TEST_F(LayoutManagers, GroupTypesOneOneTwoTwoMakeTwoRows)
{
    std::vector<Item> items{{100, 20, 1}, {50, 30, 1}, {70, 20, 2}, {60, 10, 2}};
    Arrange(L"SingleColumnLayout", items);
    EXPECT_TRUE(At(items[0], 8, 8));
    EXPECT_TRUE(At(items[1], 116, 8));
    // The second row starts 8 below the taller item of the first.
    EXPECT_TRUE(At(items[2], 8, 46));
    EXPECT_TRUE(At(items[3], 86, 46));
    EXPECT_EQ(Content().cx, 166);
    EXPECT_EQ(Content().cy, 66);
    for (const Item& item : items)
        EXPECT_EQ(item.layoutWidth, 166) << "every item knows the content width";
}

// Items share a row only when they are neighbours with the same non-zero group. Every item is 20
// high, so each new row lies 28 further down: 8, 36, 64.
TEST_F(LayoutManagers, SingleColumnRowsOfTheirOwn)
{
    struct Case {
        std::vector<int> groups;
        std::vector<int> rowsY;
    } cases[] = {
        {{1, 0, 1}, {8, 36, 64}},  // a group interrupted and resumed starts a new row
        {{1, 2}, {8, 36}},         // consecutive groups of different types
        {{0, 0}, {8, 36}},
        {{3, 3, 3}, {8, 8, 8}},
    };
    for (const Case& c : cases) {
        view.scrollSizes.clear();
        std::vector<Item> items;
        for (int g : c.groups)
            items.emplace_back(40, 20, g);
        Arrange(L"SingleColumnLayout", items);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].m_at.y, c.rowsY[i]) << "item " << i;
    }
    view.scrollSizes.clear();
    std::vector<Item> one{{120, 25, 3}};
    Arrange(L"SingleColumnLayout", one);
    EXPECT_EQ(Content().cx, 128);
    EXPECT_EQ(Content().cy, 33);
}

// The second item has newRow off and stays at 8; the third starts at 8 + 30 + 8 = 46 and the
// fourth at 46 + 20 + 8 = 74. The width is 190 + 80 = 270, and the height 74 + 20 + 8 = 102
// includes a trailing gap, unlike the single column.
TEST_F(LayoutManagers, DoubleColumnPlacesTheRightColumnAndItsDivider)
{
    // Left 100 and 150 wide: the right column starts at 150 + 40.
    std::vector<Item> items{{100, 20, 0, 0}, {80, 30, 0, 1, false}, {150, 20, 0, 0}, {60, 20, 0, 1}};
    Arrange(L"DoubleColumnLayout", items, true);
    EXPECT_TRUE(At(items[0], 8, 8));
    EXPECT_TRUE(At(items[1], 190, 8)) << "beside the left item before it";
    EXPECT_TRUE(At(items[2], 8, 46)) << "below everything placed so far";
    EXPECT_TRUE(At(items[3], 190, 74));
    EXPECT_EQ(Content().cx, 270);
    EXPECT_EQ(Content().cy, 102);
    auto& columns = dynamic_cast<CDoubleColumnLayout&>(*view.manager);
    HWND divider = columns.GetDividerWindow();
    ASSERT_TRUE(IsWindow(divider));
    EXPECT_EQ(GetParent(divider), view.window);
    // The style also holds window bits such as WS_CHILD, so only the static control's type bits
    // are compared.
    EXPECT_EQ(GetWindowLongPtrW(divider, GWL_STYLE) & SS_TYPEMASK, SS_ETCHEDVERT);
    EXPECT_TRUE(IsWindowVisible(divider));
    RECT r{};
    GetWindowRect(divider, &r);
    // GetWindowRect gives screen coordinates; mapping the rectangle as two points makes them
    // relative to the view.
    MapWindowPoints(nullptr, view.window, reinterpret_cast<POINT*>(&r), 2);
    // The divider stands 16 left of the right column, 190 - 16 = 174, and runs from 8 down to the
    // content height, 102 - 8 = 94.
    EXPECT_EQ(r.left, 174);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right - r.left, 1);
    EXPECT_EQ(r.bottom - r.top, 94);
}

// Without right-hand items the content width stays at the margin of 8, and without the divider
// flag there is no divider window.
TEST_F(LayoutManagers, DoubleColumnEdges)
{
    std::vector<Item> left{{100, 20}, {50, 20}};
    Arrange(L"DoubleColumnLayout", left);
    EXPECT_TRUE(At(left[1], 8, 36));
    EXPECT_EQ(Content().cx, 8) << "left items do not widen the content";
    EXPECT_EQ(dynamic_cast<CDoubleColumnLayout&>(*view.manager).GetDividerWindow(), nullptr);

    view.scrollSizes.clear();
    std::vector<Item> none;
    Arrange(L"DoubleColumnLayout", none, true);
    RECT r{};
    GetWindowRect(dynamic_cast<CDoubleColumnLayout&>(*view.manager).GetDividerWindow(), &r);
    MapWindowPoints(nullptr, view.window, reinterpret_cast<POINT*>(&r), 2);
    // With no items the widest left item counts as 0, so the right column would start at 40 and
    // the divider stands at 40 - 16 = 24 with no height.
    EXPECT_EQ(r.left, 24);
    EXPECT_EQ(r.bottom - r.top, 0);
}

// The size is the furthest right and bottom edge of the items where they stand: 200 + 50 = 250 and
// 5 + 50 = 55. After the second item moves to the origin the edges are only 110 and 50, yet the
// earlier maximum is kept.
TEST_F(LayoutManagers, DummyMeasuresWithoutMovingAndNeverShrinks)
{
    std::vector<Item> items{{100, 20}, {50, 50}};
    items[0].MoveTo(10, 10);
    items[1].MoveTo(200, 5);
    Arrange(L"DummyLayout", items);
    EXPECT_TRUE(At(items[0], 10, 10));
    EXPECT_EQ(Content().cx, 250);
    EXPECT_EQ(Content().cy, 55);
    items[1].MoveTo(0, 0);
    view.manager->Arrange();
    EXPECT_EQ(view.scrollSizes.back().cx, 250);
    EXPECT_EQ(view.scrollSizes.back().cy, 55);
}

} // namespace
