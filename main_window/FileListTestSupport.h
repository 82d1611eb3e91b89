// What the file list's click tests read of the main window's list: rows,
// the rows' area, and whether a click opened a row's details.
#pragma once

#include "main_window/MainWindowTestSupport.h"

namespace main_window_test {

struct FileListTest : MainWindowTest {
    CMyDuiListviewUI* List() const { return window->GetFileList(); }
    void Layout() const { DuiTest::GetManager(H())->UpdateLayout(); }
    RECT RowRect(int row) const {
        Layout();
        return List()->GetNode(row)->GetPos();
    }
    // Where the rows begin and end: the list's area inside its inset.
    RECT Body() const {
        Layout();
        RECT body = List()->GetList()->GetPos();
        const RECT inset = List()->GetList()->GetInset();
        body.top += inset.top;
        body.bottom -= inset.bottom;
        return body;
    }
    // Sets opened when a row's details dialog opens within ms, and closes it.
    static void NoteDetailsOpening(bool& opened, int ms) {
        DuiTest::WhenWindowOpens(
            "CInfoDialog",
            [&opened](HWND h) {
                opened = true;
                ::PostMessage(h, WM_CLOSE, 0, 0);
            },
            ms);
    }
};

}  // namespace main_window_test
