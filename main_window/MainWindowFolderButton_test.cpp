// The list's folder button: the folder of the chosen file, or the storage
// folder, in the file manager; where none starts the user is told the
// folder's path.
#include "main_window/MainWindowTestSupport.h"

#include "core/ui/BrowserOpen.h"
#include "core/ui/TranslateText.h"

#include <cstdlib>

namespace main_window_test {
namespace {

struct FolderButtonTest : MainWindowTest {
    void SetUp() override {
        MainWindowTest::SetUp();
        // No desktop: the opener falls back to $BROWSER, which cannot start.
        const fs::path broken = MakeTempDir("opener") / "broken.sh";
        yp::testing::WriteFile(broken, "#!/bin/sh\nexit 1\n");
        fs::permissions(broken, fs::perms::owner_all);
        ::setenv("BROWSER", broken.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DISPLAY");
    }
    void TearDown() override {
        ::unsetenv("BROWSER");
        MainWindowTest::TearDown();
    }
};

TEST_F(FolderButtonTest, NoFileManagerIsToldWithTheFoldersPath) {
    if (!fs::exists("/usr/bin/xdg-open")) GTEST_SKIP() << "no xdg-open";
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        UseLanguage(code);
        Open();
        const std::string page = Picture(std::string("page_") + code + ".jpg", 400, 300);
        Import({page});
        std::string told;
        DuiTest::WhenWindowOpens(
            "MsgDialog",
            [&](HWND m) {
                DuiTest::GetManager(m)->UpdateLayout();
                told = DuiTest::TextOf(m, "MsgContent");
                ui_test::ExpectTextsFit(*DuiTest::GetManager(m), code);
                if (std::string(code) == "eng") ui_test::ExpectNoChinese(*DuiTest::GetManager(m), code);
                EXPECT_TRUE(DuiTest::RenderToPng(
                    m, (ui_test::RenderFolder() / (std::string("no_file_manager_") + code + ".png")).string()));
                DuiTest::Click(m, "OkButton");
            },
            20000);
        ASSERT_TRUE(DuiTest::Click(H(), "OpenLocalPostion"));
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return !told.empty(); }, 20000));
        EXPECT_NE(told.find(TranslateText(kNoFileManagerText)), std::string::npos) << told;
        EXPECT_NE(told.find(pictures.string()), std::string::npos) << told;
        CloseAndForget(page);
    }
}

}  // namespace
}  // namespace main_window_test
