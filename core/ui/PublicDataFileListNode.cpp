/*
 * Fills a tree node for one file and adds it to a list: name, path, folder-button pictures and a
 * thumbnail part. The part is built in either view and only its visibility depends on mode, while
 * mode 1 also reshapes the row. The node is completed before it joins the list, and the thumbnail
 * refresh comes last.
 */
#include "core/ui/PublicDataFileListNode.h"

#include "core/FileHelpers.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"

namespace {

// The folder button's two 16 x 16 cells of one picture. The program folder
// is named in the descriptor unless a quote in it would end the descriptor;
// then the same picture relative to the language skin folder.
std::string FolderButtonAttributes() {
    std::string picture = CPublicData::GetProgramDir() + "skin/FileListAllPage.png";
    if (picture.find_first_of("'\"") != std::string::npos) picture = "../FileListAllPage.png";
    return "normalimage=\"file='" + picture + "' source='0,0,16,16'\" selectedimage=\"file='" + picture +
           "' source='0,16,16,32'\"";
}

CControlUI* Spacer() { return new CHorizontalLayoutUI; }

// The thumbnail part: a floating column with the picture box and the name.
CVerticalLayoutUI* MakeThumbnailPart(const std::string& name) {
    auto* part = new CVerticalLayoutUI;
    part->SetName("sub_ThumbVer");
    part->SetFixedHeight(160);
    part->SetFloat(true);
    // Left, top, right, bottom within the node: 170 - 30 = 140 wide and 155 - 3 = 152 high, inside
    // the 160-pixel row.
    part->SetAttribute("pos", "30,3,170,155");

    auto* box = new CHorizontalLayoutUI;
    box->SetName("ImgContainer_Sel");
    box->SetPadding(RECT{9, 13, 0, 0});
    box->SetFixedWidth(110);
    box->SetFixedHeight(110);
    box->SetBkImage("");
    box->SetBorderSize(2);
    box->SetBorderColor(0xFFE7E7E7);
    box->SetBkColor(0xFFE7E7E7);
    auto* column = new CVerticalLayoutUI;
    column->SetName("sub_Thumb_Ver");
    // The spacers on both sides take equal shares of the free space, so an image of fixed size
    // stays centred.
    column->Add(Spacer());
    auto* image = new CLabelUI;
    image->SetName("sub_ThumbImage");
    column->Add(image);
    column->Add(Spacer());
    box->Add(Spacer());
    box->Add(column);
    box->Add(Spacer());
    part->Add(box);

    auto* caption = new CLabelUI;
    caption->SetFixedHeight(30);
    ElideFileNameInMiddle(caption);
    caption->SetText(name.c_str());
    caption->SetToolTip(name.c_str());
    part->Add(caption);
    return part;
}

}  // namespace

void ElideFileNameInMiddle(CLabelUI* label) {
    // The other ellipsis styles are cleared so that they cannot cut the end of the name.
    if (label) label->SetTextStyle((label->GetTextStyle() & ~(DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) | DT_PATH_ELLIPSIS);
}

int CPublicData::InitFileListNode(const std::string& path, CTreeNodeUI* node, int mode, CTreeViewUI* list) {
    // When 1 is returned the node is neither changed nor added, so it stays with the caller.
    if (!node) return 1;
    if (!list) {
        LOG_ERROR("No file list for the node of %s", path.c_str());
        return 1;
    }
    const std::string name = GetFileNamePart(path);
    node->SetAttribute("folderattr", FolderButtonAttributes().c_str());
    node->SetPadding(RECT{18, 22, 0, 0});
    node->SetItemTextColor(0xFF000000);
    node->SetItemText(name.c_str());
    node->GetItemButton()->SetPadding(RECT{10, 0, 0, 0});
    ElideFileNameInMiddle(node->GetItemButton());
    node->GetTreeNodeHoriznotal()->SetToolTip(name.c_str());
    // The full path is kept here because the item text holds just the name, and mode 1 empties
    // even that.
    node->SetUserData(path.c_str());
    node->GetFolderButton()->SetName(list->GetName().c_str());
    node->GetFolderButton()->SetPadding(RECT{0, 0, 0, 0});

    CVerticalLayoutUI* thumb = MakeThumbnailPart(name);
    thumb->SetVisible(mode != 0);
    node->Add(thumb);
    // Must follow the list-view settings above, since it overrides them: padding 18, 22 becomes 0,
    // 0.
    if (mode == 1) {
        node->SetPadding(RECT{0, 0, 0, 0});
        node->SetItemText("");
        node->SetBkImage("");
        node->SetFixedHeight(160);
        node->GetFolderButton()->SetPadding(RECT{10, 15, 0, 0});
    }
    list->Add(node);
    // Comes after Add so that the refresh can include the new node; a list that answers null is
    // simply not refreshed.
    if (mode == 1) {
        if (auto* view = static_cast<IMyDuiListview*>(list->GetInterface(kMyDuiListviewInterface)))
            view->RefreshThumbnails();
    }
    return 0;
}
