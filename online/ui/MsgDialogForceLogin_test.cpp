#include "online/ui/MsgDialogForceLogin.h"

#include "online/OnlineGlobals.h"
#include "online/ui/OnlineUiTestSupport.h"

namespace {

using online_ui_test::OnlineWindowTest;

class ForceLoginTest : public OnlineWindowTest {};

TEST_F(ForceLoginTest, ChoicesReachTheMainWindow) {
    struct Case {
        const char* language;
        const char* button;
        UINT posted;
    };
    for (const Case c : {Case{"zho", "Login_Reg", WM_OPEN_LOGIN_PAGE}, Case{"eng", "closebtn", WM_CLOSE}}) {
        SCOPED_TRACE(c.button);
        ui_test::Language language(c.language);
        bool closed = false;
        RunModal(
            "MsgDialogForceLogin", [] { ShowForceLoginPrompt(nullptr); },
            [&](HWND h) {
                EXPECT_NE(GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
                CControlUI* content = DuiTest::Find(h, "MsgContent");
                ASSERT_NE(content, nullptr);
                EXPECT_EQ(content->GetFixedWidth(), content->GetParent()->GetFixedWidth() - 200);
                ExpectLooksRight(h, std::string("force_login_") + c.language, std::string(c.language) == "eng");
                EXPECT_TRUE(DuiTest::Click(h, c.button));
                // The button alone has to close the window; the result is kept for the check after
                // the modal loop.
                closed = DuiTest::PumpUntil([h] { return !IsWindow(h); }, 10000);
            });
        EXPECT_TRUE(closed);
        // PostedToMain runs the loop to deliver the message and then empties the list, so each
        // pass sees its own messages. Comparing the whole list also catches an extra one.
        EXPECT_EQ(PostedToMain(), std::vector<UINT>{c.posted});
    }
}

}  // namespace
