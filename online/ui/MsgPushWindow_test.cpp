/*
 * Checks which buttons each sort of notice offers, and when a dismissal is written to the
 * settings. Each notice is shown modally and driven by control name, and the close code and the
 * stored list are compared after the window has gone, because the dismissal is recorded on
 * closing.
 */
#include "online/ui/MsgPushWindow.h"

#include "core/ConctrlIni.h"
#include "online/ui/OnlineUiTestSupport.h"

#include <opencv2/imgcodecs.hpp>

namespace {

using online_ui_test::OnlineWindowTest;

class MsgPushWindowTest : public OnlineWindowTest {
protected:
    // Reads the stored value under a key of the notice section; a missing one reads as empty.
    std::string List(const char* key) const { return g_ConctrlIni.ReadIniString("MessagePushWindow", key, ""); }
};

TEST_F(MsgPushWindowTest, ButtonsFollowKindOnlineAndForce) {
    ui_test::Language zho("zho");
    struct Case {
        int kind;
        int online;
        int force;
        std::vector<std::string> shown;
    };
    // Kinds 1 and 2 are expected to act as version notices, where online decides between update
    // and OK. Kind 100 is a plain message: it offers OK whether online or not, and force takes the
    // tick box away.
    const Case cases[] = {
        {1, 1, 0, {"UpdateButton", "CancelButton", "PromptCheckBox"}},
        {2, 1, 1, {"UpdateButton"}},
        {1, 0, 0, {"OkButton", "PromptCheckBox"}},
        {2, 0, 1, {"OkButton"}},
        {100, 1, 0, {"OkButton", "PromptCheckBox"}},
        {100, 0, 1, {"OkButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.online) + "/" + std::to_string(c.force));
        MessagePushInfo info;
        info.msg_code = c.kind;
        info.online = c.online;
        info.force = c.force;
        info.msg = "新版本已发布";
        RunModal(
            "MsgPushWindow", [&] { ShowMessagePushWindow(nullptr, info); },
            [&](HWND h) {
                std::vector<std::string> shown;
                for (const char* name : {"UpdateButton", "CancelButton", "OkButton", "PromptCheckBox"})
                    if (DuiTest::IsShown(h, name)) shown.push_back(name);
                // Both lists are sorted, so the order of names in the table does not matter.
                std::sort(shown.begin(), shown.end());
                std::vector<std::string> expected = c.shown;
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(shown, expected);
                // No link address, no link; no picture, no picture area.
                EXPECT_FALSE(DuiTest::IsShown(h, "Link"));
                EXPECT_FALSE(DuiTest::IsShown(h, "PicInfo"));
                EXPECT_EQ(DuiTest::TextOf(h, "MsgContent"), "新版本已发布");
                DuiTest::Click(h, "closebtn");
            });
    }
    // The box was not ticked in these passes, so closing the notices must have stored nothing.
    EXPECT_EQ(List("MessagePushWindow_SV_State"), "");
}

TEST_F(MsgPushWindowTest, DismissalIsRecordedOnlyWhenTickedAndClosed) {
    ui_test::Language eng("eng");
    const std::string picture = (dir / "m_img_url_.png").string();
    // A real image, 300 wide and 120 high, so that the window has a file to load.
    cv::imwrite(picture, cv::Mat(120, 300, CV_8UC3, cv::Scalar(240, 160, 60)));
    MessagePushInfo info;
    info.msg_code = kNoticeSoftware;
    info.online = 1;
    info.sv = "2.3.0";
    info.msg = "Version 2.3.0 is available.";
    info.href_link = "https://www.example.com/news";
    info.href_text = "What is new";
    info.picturePath = picture;
    struct Step {
        const char* button;
        bool tick;
        UINT code;
        const char* list;
    };
    // The steps share one settings file, so their order matters: the step that records comes last
    // and the list must still be empty before it. An unticked cancel and a ticked update store
    // nothing; a ticked cancel stores "&2.3.0", the separator followed by info.sv.
    const Step steps[] = {
        {"CancelButton", false, kNoticeClosed, ""},
        {"UpdateButton", true, kNoticeUpdate, ""},
        {"CancelButton", true, kNoticeClosed, "&2.3.0"},
    };
    for (const Step& s : steps) {
        // 0 is neither close code, so a notice that was never shown fails the comparison below.
        UINT code = 0;
        RunModal(
            "MsgPushWindow", [&] { code = ShowMessagePushWindow(nullptr, info); },
            [&](HWND h) {
                EXPECT_EQ(DuiTest::TextOf(h, "Link"), "What is new");
                EXPECT_EQ(static_cast<CLabelUI*>(DuiTest::Find(h, "Link")->GetInterface("Label"))->GetTextColor(),
                          0xFFFF3030u);
                EXPECT_TRUE(DuiTest::IsShown(h, "PicInfo"));
                EXPECT_EQ(std::string(DuiTest::Find(h, "PicInfo_Label")->GetBkImage()), picture);
                // One step is enough for the text and rendering checks, as the notice is the same
                // in all of them.
                if (std::string(s.button) == "CancelButton" && !s.tick) ExpectLooksRight(h, "message_push_eng", true);
                if (s.tick) DuiTest::Click(h, "PromptCheckBox");
                DuiTest::Click(h, s.button);
            });
        EXPECT_EQ(code, s.code) << s.button;
        EXPECT_EQ(List("MessagePushWindow_SV_State"), s.list) << s.button;
    }
}

}  // namespace
