/*
 * Builds one list-view node and one thumbnail node in a real window and checks their texts,
 * paddings and laid-out rectangles. TestList stands in for the file list and counts refreshes,
 * which shows when InitFileListNode asks for thumbnails. The window must be created first, because
 * that is when the list comes into being, and the layout must run before positions are read.
 */
#include "core/ui/PublicDataFileListNode.h"

#include "core/PublicData.h"
#include "core/ui/DuiWindowBase.h"
#include "core/ui/UiTestSetup.h"

#include <gtest/gtest.h>

namespace {

// A file list of the test's own: a tree view answering the list interface.
class TestList : public CTreeViewUI, public IMyDuiListview {
public:
    LPVOID GetInterface(LPCTSTR name) override {
        // The cast matters because IMyDuiListview is the second base: its part lies at another
        // address than the object's start, and the void pointer returned would lose that
        // difference.
        if (std::string(name) == kMyDuiListviewInterface) return static_cast<IMyDuiListview*>(this);
        return CTreeViewUI::GetInterface(name);
    }
    void RefreshThumbnails() override { ++refreshes; }
    int refreshes = 0;
};

class ListWindow : public CDuiWindowBase {
public:
    ListWindow() : CDuiWindowBase("<Window size=\"400,700\"><VerticalLayout name=\"host\"/></Window>") {}
    void Notify(TNotifyUI&) override {}
    // Null until InitWindow has run during Create; the host container holds the list afterwards.
    TestList* list = nullptr;

protected:
    LPCTSTR GetWindowClassName() const override { return "ListWindow"; }
    void InitWindow() override {
        list = new TestList;
        list->SetName("FileList");
        static_cast<CContainerUI*>(m_pm.FindControl("host"))->Add(list);
    }
};

CControlUI* Sub(CTreeNodeUI* node, LPCTSTR name) { return node->FindSubControl(name); }

TEST(FileListNode, NodeControlsAndSizesAfterLayout) {
    ListWindow w;
    ASSERT_TRUE(w.Create(nullptr, "", WS_POPUP, 0));
    w.ShowWindow(true, false);

    // A null node is refused even with a valid list and mode 1. The count of 0 checked below also
    // proves that this call did not refresh.
    EXPECT_EQ(CPublicData::InitFileListNode("/p/a.jpg", nullptr, 1, w.list), 1);
    auto* listNode = new CTreeNodeUI;
    ASSERT_EQ(CPublicData::InitFileListNode("/photos/Page 1.jpg", listNode, 0, w.list), 0);
    EXPECT_EQ(w.list->refreshes, 0);
    auto* thumbNode = new CTreeNodeUI;
    ASSERT_EQ(CPublicData::InitFileListNode("/photos/IMG_0002.jpg", thumbNode, 1, w.list), 0);
    EXPECT_EQ(w.list->refreshes, 1);
    // Lays out the nodes just added, so that the GetPos calls below read final rectangles.
    w.GetPaintManager().UpdateLayout();

    // The list view: the name as item text and tool tip, the path as user data.
    EXPECT_EQ(listNode->GetItemText(), "Page 1.jpg");
    EXPECT_EQ(listNode->GetUserData(), "/photos/Page 1.jpg");
    EXPECT_EQ(listNode->GetTreeNodeHoriznotal()->GetToolTip(), "Page 1.jpg");
    EXPECT_EQ(listNode->GetFolderButton()->GetName(), "FileList");
    EXPECT_EQ(listNode->GetPadding().left, 18);
    EXPECT_EQ(listNode->GetPadding().top, 22);
    EXPECT_EQ(listNode->GetItemButton()->GetPadding().left, 10);
    EXPECT_EQ(listNode->GetItemTextColor(), 0xFF000000u);
    // The part exists in mode 0 too and is only hidden, so the lookup finds it.
    EXPECT_FALSE(Sub(listNode, "sub_ThumbVer")->IsVisible());

    // The thumbnail view: no item text, a 160-pixel row with the floating part.
    EXPECT_EQ(thumbNode->GetItemText(), "");
    EXPECT_EQ(thumbNode->GetPadding().left, 0);
    EXPECT_EQ(thumbNode->GetFixedHeight(), 160);
    EXPECT_EQ(thumbNode->GetFolderButton()->GetPadding().top, 15);
    CControlUI* part = Sub(thumbNode, "sub_ThumbVer");
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->IsVisible());
    // GetPos gives window coordinates, so offsets are taken from the row: pos "30,3,170,155" must
    // come out as 30 and 3, with size 140 x 152.
    const RECT row = thumbNode->GetPos();
    const RECT p = part->GetPos();
    EXPECT_EQ(row.bottom - row.top, 160);
    EXPECT_EQ(p.left - row.left, 30);
    EXPECT_EQ(p.top - row.top, 3);
    EXPECT_EQ(p.right - p.left, 140);
    EXPECT_EQ(p.bottom - p.top, 152);
    CControlUI* box = Sub(thumbNode, "ImgContainer_Sel");
    const RECT b = box->GetPos();
    EXPECT_EQ(b.right - b.left, 110);
    EXPECT_EQ(b.bottom - b.top, 110);
    // The box's padding of 9 and 13 shifts it inside the part, while its fixed 110 x 110 size is
    // kept.
    EXPECT_EQ(b.left - p.left, 9);
    EXPECT_EQ(b.top - p.top, 13);
    EXPECT_EQ(box->GetBorderSize(), 2);
    ASSERT_NE(Sub(thumbNode, "sub_Thumb_Ver"), nullptr);
    ASSERT_NE(Sub(thumbNode, "sub_ThumbImage"), nullptr);
    // The window is destroyed while w is still in scope, since w handles its messages.
    DestroyWindow(w.GetHWND());
    DuiTest::Pump(0);
}

}  // namespace
