/*
 * Drives the purchase-channel window and the e-mail popup through their own controls, with a local
 * HTTP server in the place of the service. A test opens a window modally, acts on it from a
 * callback while the modal loop runs, and afterwards checks the close code, the stored settings
 * and the number of requests. The globals that decide whether the survey is due and what the popup
 * starts with are shared by the process, so the fixture resets them before a test begins. The
 * server's answer is a fixture string that a test can change while a popup is open.
 */
#include "online/ui/EmailInput.h"
#include "online/ui/PurchaseChannel.h"

#include "core/ConctrlIni.h"
#include "core/InstallSettings.h"
#include "online/ui/OnlineUiTestSupport.h"
#include "testing/TestHttpServer.h"

#include <QColor>
#include <QImage>

using yp::testing::FormValue;
using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;

namespace {

using online_ui_test::OnlineWindowTest;

class SurveyTest : public OnlineWindowTest {
protected:
    // The server member already exists when SetUp runs, so its address is known here. The base
    // set-up comes first, so the values below are the ones the test starts with.
    void SetUp() override {
        OnlineWindowTest::SetUp();
        g_strServiceBaseUrl = server.BaseUrl() + "/";
        g_bInternationalEdition = 1;
        g_nPurchaseChannel = 0;
        g_nUpdateTrainning = 0;
        g_strTrainningEMail.clear();
    }
    // Reads the ini settings and not the globals, so a check proves that the value was stored. A
    // key that was not written reads as "".
    std::string Setting(const char* key) const { return g_ConctrlIni.ReadIniString("SettingInfo", key, ""); }
    static bool Enabled(HWND h, LPCTSTR name) { return DuiTest::Find(h, name)->IsEnabled(); }
    // GetInterface hands back an untyped pointer, so the name must belong to a control that offers
    // the Label interface, as the edit field does.
    static DWORD Colour(HWND h, LPCTSTR name) {
        return static_cast<CLabelUI*>(DuiTest::Find(h, name)->GetInterface("Label"))->GetTextColor();
    }
    // Runs the popup modally and returns its close code. The popup lives on the stack of the first
    // callback, while drive acts on it by its window handle; code is written when ShowModal
    // returns, so it is read after RunModal.
    UINT RunEmail(const std::function<void(HWND)>& drive) {
        UINT code = 0;
        RunModal(
            "EMailInput",
            [&] {
                CEmailInput popup;
                popup.Create(nullptr, "Purchase Channel", UI_WNDSTYLE_DIALOG, 0);
                popup.CenterWindow();
                code = popup.ShowModal();
            },
            drive);
        return code;
    }

    // Declared before the server, because members are destroyed in reverse order: the handler
    // below reads this string for each request and must not outlive it.
    std::string replyBody = "{\"code\":1000}";
    TestHttpServer server{[this](const HttpRequest&) {
        HttpResponse r;
        r.body = replyBody;
        return r;
    }};
};

TEST_F(SurveyTest, AddressFieldFollowsWhatIsTyped) {
    ui_test::Language eng("eng");
    struct Case {
        std::string typed;
        bool valid;
    };
    // A leading dot is accepted before the @ but not after it, and the domain needs an inner dot.
    // The length limit counts the whole address: "@example.com" has 12 characters, so 244 + 12 =
    // 256 passes and 245 + 12 = 257 does not.
    const Case cases[] = {
        {"user@example.com", true},
        {".first@mail.example.org", true},
        {"user@localhost", false},
        {"user@.example.com", false},
        {"user@example.com.", false},
        {std::string(244, 'a') + "@example.com", true},  // 256 characters
        {std::string(245, 'a') + "@example.com", false},
        {"not-an-address", false},
    };
    const UINT code = RunEmail([&](HWND h) {
        // The field has the keyboard at once: its placeholder made way, as on any focus.
        EXPECT_EQ(DuiTest::GetManager(h)->GetFocus(), DuiTest::Find(h, "edtEmail"));
        EXPECT_EQ(DuiTest::TextOf(h, "edtEmail"), "");
        EXPECT_EQ(Colour(h, "edtEmail"), kEmailTextColor);
        EXPECT_FALSE(Enabled(h, "btnOk"));
        EXPECT_EQ(DuiTest::TextOf(h, "edtSupportEMail"), "Our e-mail: support@yelkplimb.invalid");
        ExpectLooksRight(h, "email_input_eng", true);
        // The field with the keyboard draws its whole frame: the lines along
        // its top and bottom as well as its ends.
        const QImage shot = DuiTest::Render(h);
        // A RECT's bottom lies one past the last row, so the lower line is sampled at bottom - 1.
        // The three x positions are the middle and 20 pixels in from either end.
        const RECT box = DuiTest::RectOf(h, "edtEmail");
        for (const int x : {box.left + 20, (box.left + box.right) / 2, box.right - 20})
            for (const int y : {static_cast<int>(box.top), static_cast<int>(box.bottom) - 1})
                EXPECT_EQ(shot.pixelColor(x, y).rgb(), QColor(0x2F, 0x7C, 0xF6).rgb()) << x << "," << y;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed.substr(0, 20) + " " + std::to_string(c.typed.size()));
            // Emptied first, so that the typed text is the whole content and not an addition to
            // the case before.
            DuiTest::Find(h, "edtEmail")->SetText("");
            ASSERT_TRUE(DuiTest::Type(h, "edtEmail", c.typed));
            DuiTest::Pump(10);
            // An invalid address keeps the normal text colour; it shows in the disabled button
            // alone.
            EXPECT_EQ(Colour(h, "edtEmail"), kEmailTextColor);
            EXPECT_EQ(Enabled(h, "btnOk"), c.valid);
        }
        // Leaving the field with an invalid address brings the placeholder back.
        DuiTest::Find(h, "edtEmail")->SetFocus();
        DuiTest::Find(h, "btnBack1")->SetFocus();
        DuiTest::Pump(10);
        EXPECT_EQ(DuiTest::TextOf(h, "edtEmail"), "Please enter your e-mail address");
        EXPECT_EQ(Colour(h, "edtEmail"), kEmailPlaceholderColor);
        DuiTest::Click(h, "btnBack");
    });
    EXPECT_EQ(code, kEmailBack);
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SurveyTest, SendSkipAndFailure) {
    ui_test::Language zho("zho");
    // A stored address is offered; a refused post keeps the popup open.
    g_strTrainningEMail = "kept@example.com";
    // The channel is kept as a number but sent as a name: 3 is expected as "Yelk Online Store" in
    // the request below.
    g_nPurchaseChannel = 3;
    replyBody = "{\"code\":1001}";
    std::string message;
    UINT code = RunEmail([&](HWND h) {
        EXPECT_EQ(DuiTest::TextOf(h, "edtEmail"), "kept@example.com");
        EXPECT_EQ(Colour(h, "edtEmail"), kEmailTextColor);
        EXPECT_TRUE(Enabled(h, "btnOk"));
        ExpectLooksRight(h, "email_input_zho", false);
        // Set up before the click, since the message box appears in answer to it. A non-empty text
        // then tells that the box was shown.
        AnswerMessage(&message);
        DuiTest::Click(h, "btnOk");
        ASSERT_TRUE(DuiTest::PumpUntil([&] { return !message.empty(); }, 15000));
        EXPECT_TRUE(IsWindow(h));
        // The button has to come back after a refusal, or the second attempt could not be clicked.
        EXPECT_TRUE(DuiTest::PumpUntil([&] { return Enabled(h, "btnOk"); }, 10000));
        // Now the service accepts.
        replyBody = "{\"code\":1000}";
        DuiTest::Click(h, "btnOk");
        DuiTest::PumpUntil([h] { return !IsWindow(h); }, 15000);
    });
    EXPECT_EQ(message, "网络异常，请确保网络正常运行后再试！");
    EXPECT_EQ(code, kEmailSent);
    // One refused and one accepted post. The assertion stops the test here if the list could be
    // empty, before back() is used.
    ASSERT_EQ(server.RequestCount(), 2u);
    const HttpRequest last = server.Requests().back();
    EXPECT_EQ(FormValue(last.query, "part"), "4");
    EXPECT_EQ(FormValue(last.query, "channel"), "Yelk Online Store");
    EXPECT_EQ(FormValue(last.query, "email"), "kept@example.com");
    EXPECT_EQ(Setting("TrainningEMail"), "kept@example.com");
    EXPECT_EQ(Setting("UpdateTrainning"), "1");

    // Skipping marks the survey answered without a request.
    g_ConctrlIni.WriteIniInt("SettingInfo", "UpdateTrainning", 0);
    // The stored value was just put back to 0, so the "1" checked below comes from this skip and
    // not from the earlier send.
    code = RunEmail([&](HWND h) { DuiTest::Click(h, "btnIgnore"); });
    EXPECT_EQ(code, kEmailSkipped);
    EXPECT_EQ(Setting("UpdateTrainning"), "1");
    EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(SurveyTest, ChannelChoiceBackAndSkip) {
    ui_test::Language eng("eng");
    bool shown = false;
    RunModal(
        "CPurchaseChannel", [&] { shown = RunPurchaseSurveyIfDue(); },
        [&](HWND h) {
            EXPECT_FALSE(Enabled(h, "btnNext"));
            EXPECT_TRUE(DuiTest::IsShown(h, "verDetail"));
            // The panel slides up and stops with its top padding in 1..10.
            CControlUI* panel = DuiTest::Find(h, "AnimLayoutBk");
            // The first wait ends as soon as the padding is 10 or less. The further 100 ms give a
            // panel that has not stopped time to run past 1, which the next check would catch.
            ASSERT_TRUE(DuiTest::PumpUntil([&] { return panel->GetPadding().top <= 10; }, 10000));
            DuiTest::Pump(100);
            EXPECT_GE(panel->GetPadding().top, 1);
            ExpectLooksRight(h, "purchase_channel_eng", true);
            // Each choice is stored at once.
            const std::pair<LPCTSTR, const char*> choices[] = {
                {"channel_crowd", "2"}, {"channel_yelk", "3"}, {"channel_other", "4"}, {"channel_market", "1"}};
            // The order matters at the end: channel_market comes last, so 1 is the value expected
            // in g_nPurchaseChannel after the survey closes.
            for (const auto& [option, stored] : choices) {
                ASSERT_TRUE(DuiTest::Click(h, option));
                EXPECT_EQ(Setting("PurchaseChannel"), stored) << option;
            }
            EXPECT_TRUE(Enabled(h, "btnNext"));
            // Back from the e-mail step keeps the survey open ...
            DuiTest::WhenWindowOpens("EMailInput", [](HWND popup) { DuiTest::Click(popup, "btnBack1"); });
            // The handler for the popup is registered before this click, which is what opens it.
            DuiTest::Click(h, "btnNext");
            EXPECT_TRUE(IsWindow(h));
            // ... and skipping it closes the survey.
            DuiTest::WhenWindowOpens("EMailInput", [](HWND popup) { DuiTest::Click(popup, "btnIgnore"); });
            DuiTest::Click(h, "btnNext");
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(g_nPurchaseChannel, 1);
    EXPECT_EQ(Setting("UpdateTrainning"), "1");
    EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(SurveyTest, SurveyIsOnlyForUnansweredInternationalInstallations) {
    ui_test::Language zho("zho");
    // Declined: not asked again, nothing sent.
    RunModal(
        "CPurchaseChannel", [] { RunPurchaseSurveyIfDue(); },
        [&](HWND h) {
            ExpectLooksRight(h, "purchase_channel_zho", false);
            DuiTest::Click(h, "btnIgnore");
        });
    EXPECT_EQ(Setting("UpdateTrainning"), "1");
    // Declining records that the survey was answered but leaves the channel unset.
    EXPECT_EQ(Setting("PurchaseChannel"), "");
    // The two conditions are tried one at a time: first an answered survey on an international
    // installation, then an unanswered one on another edition. Either alone must keep the window
    // from opening.
    g_nUpdateTrainning = 1;
    EXPECT_FALSE(RunPurchaseSurveyIfDue());
    g_nUpdateTrainning = 0;
    g_bInternationalEdition = 0;
    EXPECT_FALSE(RunPurchaseSurveyIfDue());
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
