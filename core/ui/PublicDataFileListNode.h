#pragma once
// One node of the main window's file list (a tree view of files, with a
// thumbnail part shown in the thumbnail view).
#include "platform/dui/UIlib.h"

// What the node builder needs of the file-list control beyond the tree view:
// the list answers GetInterface("MyDuiListview") with a pointer to this
// interface (static_cast<IMyDuiListview*>(this)).
class IMyDuiListview {
public:
    virtual ~IMyDuiListview() = default;
    // Repaints the list and starts loading the thumbnails of the visible
    // items; nothing for an empty list.
    virtual void RefreshThumbnails() = 0;
};

// Interface name the file list answers.
inline constexpr LPCTSTR kMyDuiListviewInterface = "MyDuiListview";

// A file name too long for its label is cut in its middle, so that its end
// (a book page's "L" or "R", the extension) stays in sight.
void ElideFileNameInMiddle(CLabelUI* label);
