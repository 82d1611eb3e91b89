// The list's folder button: the folder of the chosen file, or the storage
// folder, in the file manager; where none starts the user is told the
// folder's path.
#include "main_window/MainWindowTestSupport.h"

#include "core/ui/BrowserOpen.h"
#include "core/ui/TranslateText.h"

namespace main_window_test {
namespace {

TEST_F(MainWindowTest, FolderButtonWithoutFileManagerTellsTheFoldersPath) {
    if (!ui_test::NoDesktopOpener::Available()) GTEST_SKIP() << "no xdg-open";
    const ui_test::NoDesktopOpener opener;
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        UseLanguage(code);
        Open();
        const std::string page = Picture(std::string("page_") + code + ".jpg", 400, 300);
        Import({page});
        auto told = ui_test::TellNextMessage(std::string("no_file_manager_") + code, std::string(code) == "eng");
        ASSERT_TRUE(DuiTest::Click(H(), "OpenLocalPostion"));
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told->empty(); }, 20000));
        EXPECT_NE(told->find(TranslateText(kNoFileManagerText)), std::string::npos) << *told;
        EXPECT_NE(told->find(pictures.string()), std::string::npos) << *told;
        CloseAndForget(page);
    }
}

}  // namespace
}  // namespace main_window_test
