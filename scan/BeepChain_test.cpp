/*
 * Tests the beep chain at two levels. Counting fakes drive RunBeepChain through its outcomes and
 * the log file is searched for the expected lines; then a replaced sound player captures the
 * samples of the real tone and is finally removed to make the system's own methods fail.
 */
#include "scan/BeepChain.h"

#include "core/LogWriter.h"
#include "platform/win/WinSound.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Closes the writer before reading, so the logged lines are in the file. Logging again takes a new
// Init, which the advice test does for each case.
std::string LogText() {
    g_LogWriter.Close();
    std::ifstream in(g_LogWriter.FilePath());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Methods of which the first `failing` fail (in the order tried).
BeepMethods Failing(int failing, int* calls, int* checks) {
    // The fakes share one counter through the pointer. With failing = 2 the tone and SystemDefault
    // are calls 1 and 2 and fail; SystemNotification is call 3 and plays, so the chain returns 2.
    BeepMethods m;
    m.forcePlay = [=] { return ++*calls > failing; };
    m.playAlias = [=](const char*) { return ++*calls > failing; };
    m.beep = [=] { return ++*calls > failing; };
    m.messageBeep = [=] { return ++*calls > failing; };
    m.checkAudio = [=] {
        ++*checks;
        return 1;
    };
    m.beepEnabled = [] { return true; };
    m.volume = [] { return 0u; };
    m.lastError = [] { return 0u; };
    return m;
}

TEST(BeepChain, StopsAtTheFirstMethodThatPlays) {
    const std::string dir = yp::testing::MakeTempDir("beeplog").string() + "/";
    ASSERT_TRUE(g_LogWriter.Init(dir));
    // Six attempts exist, the tone, three aliases, Beep and MessageBeep, so 6 is the value at
    // which everything fails. Below that, the number of failures equals the returned code.
    for (int failing = 0; failing <= 6; ++failing) {
        int calls = 0, checks = 0;
        // Set for the first round only, which separates the first-use diagnosis from the one after
        // total failure.
        bool first = failing == 0;
        const int played = RunBeepChain(Failing(failing, &calls, &checks), &first);
        EXPECT_EQ(played, failing < 6 ? failing : -1) << failing;
        EXPECT_EQ(calls, failing < 6 ? failing + 1 : 6) << failing;
        EXPECT_FALSE(first);
        // The diagnosis: on first use, and when every method failed.
        EXPECT_EQ(checks, (failing == 0 ? 1 : 0) + (failing == 6 ? 1 : 0)) << failing;
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("首次使用蜂鸣器，进行音频系统诊断..."), std::string::npos);
    EXPECT_NE(log.find("PlaySound SystemNotification 成功播放"), std::string::npos);
    EXPECT_NE(log.find("所有蜂鸣器方法都失败! 开始详细诊断..."), std::string::npos);
    EXPECT_NE(log.find("诊断结果 - 音频系统:正常, 系统蜂鸣器:启用, 音量:0, 错误代码:0"), std::string::npos);
    EXPECT_NE(log.find("建议: 系统音量为0，请调整系统音量"), std::string::npos);
}

TEST(BeepChain, AdviceByDiagnosis) {
    // Rows follow the order in which advice is chosen. Volume 5 in the first three shows that the
    // earlier findings win over the driver advice.
    const struct {
        int audio;
        bool enabled;
        unsigned volume;
        const char* advice;
    } cases[] = {{0, true, 5, "Windows音频服务异常"},
                 {1, false, 5, "系统蜂鸣器被禁用"},
                 {1, true, 5, "音频驱动可能有问题"},
                 {1, true, 0, "系统音量为0"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(g_LogWriter.Init(yp::testing::MakeTempDir("advice").string() + "/"));
        int calls = 0, checks = 0;
        BeepMethods m = Failing(6, &calls, &checks);
        // Replaces the fakes that would give fixed answers; capturing by reference is fine because
        // m lives no longer than the row it reads.
        m.checkAudio = [&] { return c.audio; };
        m.beepEnabled = [&] { return c.enabled; };
        m.volume = [&] { return c.volume; };
        bool first = false;
        EXPECT_EQ(RunBeepChain(m, &first), -1);
        EXPECT_NE(LogText().find(c.advice), std::string::npos) << c.advice;
    }
}

TEST(BeepChain, ToneFormatAndTheSystemsOwnMethods) {
    std::vector<std::int16_t> played;
    SetSoundPlayer(
        [&](const std::int16_t* s, std::size_t n, unsigned rate, unsigned channels) {
            // Refusing other formats makes the tone fail, so the check for 1 below also proves
            // 44,100 Hz mono.
            if (rate != 44100 || channels != 1) return false;
            played.assign(s, s + n);
            return true;
        },
        [] { return 1u; });
    EXPECT_EQ(ForcePlayBeep(800, 200, false), 1);
    ASSERT_EQ(played.size(), 8820u);
    EXPECT_EQ(played[0], 0);
    // One 800 Hz period is 44100 / 800 = 55.125 samples, so sample 14 lies close to the first
    // peak, where a wrong amplitude or frequency would show.
    EXPECT_EQ(played[14], static_cast<std::int16_t>(std::sin(6.28318 * 800 * 14 / 44100.0) * 9830.1));
    bool first = false;
    EXPECT_EQ(RunBeepChain(SystemBeepMethods(), &first), 0);

    // Without a device every method fails and the capture goes on.
    SetSoundPlayer(nullptr);
    // The same call that returned 1 above now reports failure, and the chain over the system's
    // methods ends at -1 instead of throwing.
    EXPECT_EQ(ForcePlayBeep(800, 200, false), 0);
    EXPECT_EQ(CheckAudioSystemStatus(false), 0);
    EXPECT_EQ(RunBeepChain(SystemBeepMethods(), &first), -1);
}

}  // namespace
