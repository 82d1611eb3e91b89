// The first-run survey under a real window manager (openbox on Xvfb): the
// e-mail step covers the channel step and takes what the user types at once.
#include "online/ui/EmailInput.h"
#include "online/ui/PurchaseChannel.h"

#include "online/ui/OnlineUiTestSupport.h"
#include "testing/WindowManagerDisplay.h"

#include <QWidget>

namespace {

using yp::testing::WindowManagerDisplay;
using yp::testing::XWindowId;

// The X server knows a window by its native id, so the handle is turned into its Qt widget and
// that widget's winId.
XWindowId XIdOf(HWND h) { return static_cast<XWindowId>(GetWindowWidget(h)->winId()); }

struct SurveyWindows : online_ui_test::OnlineWindowTest {
    void SetUp() override {
        // A skip in SetUp returns at once, before the base set-up, and GoogleTest then leaves out
        // the test body.
        if (!Display().Ready()) GTEST_SKIP() << Display().Why();
        OnlineWindowTest::SetUp();
        g_bInternationalEdition = 1;
        g_nPurchaseChannel = 0;
        g_nUpdateTrainning = 0;
        g_strTrainningEMail.clear();
    }
    static WindowManagerDisplay& Display() { return WindowManagerDisplay::Shared(); }
    // A window handle exists before the window manager has taken the window in, so this waits up
    // to 5 seconds for its id to appear in the stacking list. It returns false when the time runs
    // out.
    static bool Mapped(HWND h) {
        return DuiTest::PumpUntil(
            [&] {
                const auto s = Display().Stacking();
                return std::find(s.begin(), s.end(), XIdOf(h)) != s.end();
            },
            5000);
    }
};

TEST_F(SurveyWindows, TheEmailStepCoversTheChannelStepAndTakesTypingAtOnce) {
    for (const char* code : {"eng", "zho"}) {
        SCOPED_TRACE(code);
        ui_test::Language language(code);
        // Set back in each round, because the round before ended with a skip and an answered
        // survey would not open again.
        g_nUpdateTrainning = 0;
        bool emailSeen = false;
        std::string typed;
        DuiTest::WhenWindowOpens(
            "CPurchaseChannel",
            [&](HWND survey) {
                ASSERT_TRUE(Mapped(survey));
                DuiTest::GetManager(survey)->UpdateLayout();
                ASSERT_TRUE(DuiTest::Click(survey, "channel_market"));
                // Registered from inside the survey's handler and before btnNext is clicked, so
                // the two modal windows are driven one within the other.
                DuiTest::WhenWindowOpens(
                    "EMailInput",
                    [&](HWND email) {
                        emailSeen = true;
                        ASSERT_TRUE(Mapped(email));
                        // Gives the window manager time to finish placing the popup before the two
                        // geometries are compared.
                        DuiTest::Pump(200);
                        // One window to the eye: the step lies exactly over the survey.
                        const auto s = Display().Geometry(XIdOf(survey));
                        const auto e = Display().Geometry(XIdOf(email));
                        EXPECT_EQ(e.x, s.x);
                        EXPECT_EQ(e.y, s.y);
                        EXPECT_EQ(e.width, s.width);
                        EXPECT_EQ(e.height, s.height);
                        // The popup must be transient for the survey, which is how a window
                        // manager knows to keep it above that window.
                        EXPECT_EQ(Display().TransientFor(XIdOf(email)), XIdOf(survey));
                        if (std::string(code) == "eng") {
                            EXPECT_EQ(Display().Title(XIdOf(email)), "User survey");
                        }
                        // The user types without clicking first.
                        EXPECT_TRUE(DuiTest::PumpUntil([&] { return Display().ActiveWindow() == XIdOf(email); }, 3000));
                        // The keys go through the display and name no window, so they reach
                        // whichever one has the keyboard. That is why the popup must be the active
                        // window first.
                        Display().TypeText("me@example.com");
                        DuiTest::PumpUntil([&] { return DuiTest::TextOf(email, "edtEmail") == "me@example.com"; },
                                           3000);
                        // Read whether or not the wait succeeded, so that a failure below shows
                        // the text that did arrive.
                        typed = DuiTest::TextOf(email, "edtEmail");
                        Render(email, std::string("SurveyEmailStep_") + code);
                        DuiTest::Click(email, "btnIgnore");
                    },
                    10000);
                DuiTest::Click(survey, "btnNext");
            },
            10000);
        ui_test::Watchdog("CPurchaseChannel", 30000);
        EXPECT_TRUE(RunPurchaseSurveyIfDue());
        // The checks inside the popup's handler prove nothing if it did not run, so this flag is
        // tested as well.
        EXPECT_TRUE(emailSeen);
        EXPECT_EQ(typed, "me@example.com");
    }
}

}  // namespace
