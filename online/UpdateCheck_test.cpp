/*
 * Runs the update functions against a local HTTP server, a local TLS server and temporary folders,
 * so no outside service takes part. The first two tests feed tables of inputs straight to the
 * version comparison and the reply parser. The request tests point the global service base address
 * at the local server and write the old address back in their closing lines, because later tests
 * use the same global. The download test serves one payload under varied conditions and looks at
 * both the result and the files left over. The last two tests cover the updater file and the count
 * of unfinished jobs, each on globals they restore.
 */
#include "online/UpdateCheck.h"

#include "core/Globals.h"
#include "core/InstallSettings.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "ocr/MainTask.h"
#include "online/OnlineTestEnv.h"
#include "online/TestTlsServer.h"
#include "testing/TestHome.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using yp::testing::HttpRequest;
using yp::testing::HttpResponse;
using yp::testing::TestHttpServer;
namespace fs = std::filesystem;

namespace {

TEST(UpdateCheck, VersionsCompareByNumericParts) {
    struct Case {
        const char* a;
        const char* b;
        std::optional<int> order;
    };
    // The nullopt rows are the texts that must not be ordered at all: empty, an empty part, a
    // trailing dot, a letter, a space, a sign, and a part too large for a 64-bit integer.
    const Case cases[] = {
        {"2.2.260112", "2.2.260112", 0},
        {"2.2.260113", "2.2.260112", 1},
        {"2.2.260111", "2.2.260112", -1},
        {"2.10.0", "2.9.9", 1},
        {"2.2", "2.2.0", 0},
        {"2.2.0.1", "2.2", 1},
        {"10.0", "9.99999", 1},
        {"", "2.2", std::nullopt},
        {"2..2", "2.2", std::nullopt},
        {"2.2.", "2.2", std::nullopt},
        {"v2.3", "2.2", std::nullopt},
        {"2.3 ", "2.2", std::nullopt},
        {"-2.3", "2.2", std::nullopt},
        {"99999999999999999999999.1", "1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareVersions(c.a, c.b), c.order);
    }
    // A text that cannot be compared is never newer, so "garbage" gives false just as an equal or
    // older version does.
    EXPECT_TRUE(IsNewerVersion("2.2.260113", "2.2.260112"));
    EXPECT_FALSE(IsNewerVersion("2.2.260112", "2.2.260112"));
    EXPECT_FALSE(IsNewerVersion("2.2.260111", "2.2.260112"));
    EXPECT_FALSE(IsNewerVersion("garbage", "2.2.260112"));
}

// Each body is checked member by member, because a body can parse as a whole while single members
// are dropped: {"version":2.3} is an object, but its numeric version counts as absent.
TEST(UpdateCheck, RepliesOfAnyShapeParseSafely) {
    const std::string digest(64, 'a');
    struct Case {
        std::string body;
        bool parsed;
        std::string version, url, msg, sha;
        bool malformed;
    };
    // The digest rows separate three outcomes. 64 hex digits in capitals come back in lower case;
    // a reply without the member gives "" and no flag; a member that is too short, a number, or 63
    // digits followed by "g" gives "" with sha256Malformed set. Callers need the flag, since the
    // empty string alone looks like a reply without a digest.
    const Case cases[] = {
        {"not json", false, "", "", "", "", false},
        {"[1,2]", false, "", "", "", "", false},
        {"\"text\"", false, "", "", "", "", false},
        {R"({"version":"2.3","package_url":"https://h/p.zip","msg":"新版本","online":1})", true, "2.3",
         "https://h/p.zip", "新版本", "", false},
        {R"({"version":2.3,"package_url":["x"],"msg":null})", true, "", "", "", "", false},
        {R"({"version":"2.3", /* note */ "sha256":")" + std::string(64, 'A') + R"("})", true, "2.3", "", "", digest,
         false},
        {R"({"sha256":"abc"})", true, "", "", "", "", true},
        {R"({"sha256":7})", true, "", "", "", "", true},
        {R"({"sha256":")" + std::string(63, 'a') + "g\"}", true, "", "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const VersionReply r = ParseVersionReply(c.body);
        EXPECT_EQ(r.parsed, c.parsed);
        EXPECT_EQ(r.version, c.version);
        EXPECT_EQ(r.packageUrl, c.url);
        EXPECT_EQ(r.msg, c.msg);
        EXPECT_EQ(r.sha256, c.sha);
        EXPECT_EQ(r.sha256Malformed, c.malformed);
    }
}

// The serial holds a space, "&" and "=", which would split or add parameters if sent raw.
TEST(UpdateCheck, RequestEncodesEveryValue) {
    yp::testing::OnlineTestFolder();
    const std::string oldSerial = g_strDeviceSN, oldBase = g_strServiceBaseUrl, oldLang = g_strLanguage;
    g_strDeviceSN = "SN 1&x=2";
    g_strLanguage = "eng";
    g_bInternationalEdition = 1;
    TestHttpServer server([](const HttpRequest&) { return HttpResponse{200, "OK", {}, R"({"version":"2.3"})"}; });
    // The base address must end in a slash because the request path is appended to it directly.
    g_strServiceBaseUrl = server.BaseUrl() + "/";
    const VersionCheckResult result = RequestVersionInfo("test");
    ASSERT_TRUE(result.answered);
    EXPECT_EQ(result.reply.version, "2.3");
    ASSERT_EQ(server.RequestCount(), 1u);
    const HttpRequest sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/yelk_scanner/v1/v_n.do");
    // "SN 1&x=2" has to arrive as "SN+1%26x%3D2", still one value of sn. domestic is 0 here
    // because the international flag was set to 1 above.
    EXPECT_NE(sent.query.find("&domestic=0&lang=eng&sv=2.2.260112&sn=SN+1%26x%3D2"), std::string::npos) << sent.query;
    g_strDeviceSN = oldSerial;
    g_strServiceBaseUrl = oldBase;
    g_strLanguage = oldLang;
}

// answered and parsed are separate facts: a whole reply with status 500 is answered, yet its body,
// valid JSON with a version, must not be parsed.
TEST(UpdateCheck, FailedStatusIsNotAReply) {
    yp::testing::OnlineTestFolder();
    const std::string oldBase = g_strServiceBaseUrl;
    // "200" in the reason text is no success.
    TestHttpServer server([](const HttpRequest&) { return HttpResponse{500, "200 OK", {}, R"({"version":"9"})"}; });
    g_strServiceBaseUrl = server.BaseUrl() + "/";
    const VersionCheckResult result = RequestVersionInfo("test");
    EXPECT_TRUE(result.answered);
    EXPECT_FALSE(result.reply.parsed);
    g_strServiceBaseUrl = "http://203.0.113.1/";  // plain http off loopback: refused
    EXPECT_FALSE(RequestVersionInfo("test").answered);
    g_strServiceBaseUrl = oldBase;
}

// The same server and address are asked twice, and only the configured CA bundle differs between
// the two requests.
TEST(UpdateCheck, TheServiceCertificateIsChecked) {
    yp::testing::TlsServer tls;
    // Skipping comes before any global is changed, so there is nothing to put back on this path.
    if (!tls.Start()) GTEST_SKIP() << "no openssl program";
    const std::string previous = InstallFile(), oldBase = g_strServiceBaseUrl;
    g_strServiceBaseUrl = "https://127.0.0.1:" + std::to_string(tls.port) + "/";
    EXPECT_FALSE(RequestVersionInfo("test").answered);  // self-signed
    // The bundle names the server's own certificate, which turns the self-signed certificate
    // refused above into one with a known issuer.
    yp::testing::WriteFile(tls.dir / "install.ini", "[Install]\nCaBundle=" + (tls.dir / "c.pem").string() + "\n");
    SetInstallFile((tls.dir / "install.ini").string());
    EXPECT_TRUE(RequestVersionInfo("test").answered);
    SetInstallFile(previous);
    g_strServiceBaseUrl = oldBase;
}

// One run of the download: how the server behaves, which digest the caller passes, and whether a
// whole package is expected at the target.
struct PackageCase {
    const char* name;
    int status;
    bool truncate;   // the server announces more than it sends
    int digestKind;  // 0 none, 1 right, 2 wrong
    // The flag to go on is already false when the download starts.
    bool stopped;
    bool expectWhole;
};

// Success and the file at the target must agree in each case: a whole package gives true and the
// exact payload, anything else gives false and no file.
TEST(UpdateCheck, PackageArrivesOnlyWholeAndChecked) {
    yp::testing::OnlineTestFolder();
    std::string payload(300000, '\0');
    // The pattern runs through all 256 byte values before it repeats (3, 10, 17, ... 255, 6, ...),
    // so shifted or altered bytes show up in the comparison with the payload.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + 3);
    const fs::path dir = yp::testing::MakeTempDir("package");
    const std::string target = (dir / "Tramby.zip").string();
    // The payload is also written to disk so that FileSha256 can supply the right digest. It stays
    // in the folder and is the one file counted after a failed download.
    yp::testing::WriteFile(dir / "payload", payload);
    const std::string rightDigest = FileSha256((dir / "payload").string());
    ASSERT_EQ(rightDigest.size(), 64u);
    const PackageCase cases[] = {
        {"no digest", 200, false, 0, false, true},     {"right digest", 200, false, 1, false, true},
        {"wrong digest", 200, false, 2, false, false}, {"short", 200, true, 1, false, false},
        {"missing", 404, false, 1, false, false},      {"stopped", 200, false, 1, true, false},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the package of an earlier successful case could pass for the result of
        // this one.
        fs::remove(target);
        TestHttpServer server([&](const HttpRequest&) {
            HttpResponse r{c.status, "X", {}, c.status == 200 ? payload : ""};
            // The server announces 300010 bytes and sends 300000, so the transfer ends short.
            if (c.truncate) r.declaredLength = static_cast<long>(payload.size() + 10);
            return r;
        });
        const std::string digest = c.digestKind == 0 ? "" : c.digestKind == 1 ? rightDigest : std::string(64, '0');
        std::atomic<bool> keepGoing{!c.stopped};
        std::string error;
        const bool whole =
            DownloadUpdatePackage(server.BaseUrl() + "/p.zip", digest, target, nullptr, 0, &keepGoing, error);
        EXPECT_EQ(whole, c.expectWhole) << error;
        EXPECT_EQ(fs::exists(target), c.expectWhole);
        if (c.expectWhole) {
            EXPECT_EQ(yp::testing::ReadFile(target), payload);
        }
        // Two files mean payload and package, one means the payload alone; a leftover temporary
        // file would raise either number.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
        EXPECT_EQ(files, c.expectWhole ? 2u : 1u) << "a partial file was left";
    }
}

// Takes the updater path through four states: absent, present without execute permission,
// executable, and a directory of the same name.
TEST(UpdateCheck, UpdaterStartsOnlyAsARegularExecutable) {
    const std::string oldProgram = WorkingFolders.m_strProgramDir;
    const fs::path dir = yp::testing::MakeTempDir("updater");
    WorkingFolders.m_strProgramDir = dir.string() + "/";
    int error = 0;
    EXPECT_FALSE(StartUpdaterProcess(&error));
    EXPECT_EQ(error, ENOENT);
    const fs::path updater = dir / g_strUpdaterExe;
    // The script leaves a file named after itself with ".ran" added, which proves that it really
    // ran and was not merely spawned.
    yp::testing::WriteFile(updater, "#!/bin/sh\necho started > \"$0.ran\"\n");
    ::chmod(updater.c_str(), 0644);
    EXPECT_FALSE(StartUpdaterProcess(&error));
    EXPECT_EQ(error, EACCES);
    ::chmod(updater.c_str(), 0755);
    EXPECT_TRUE(StartUpdaterProcess(&error)) << error;
    const fs::path ran = updater.string() + ".ran";
    // The process runs on its own, so its mark is awaited for up to 200 * 50 ms = 10 seconds.
    for (int i = 0; i < 200 && !fs::exists(ran); ++i) Sleep(50);
    EXPECT_TRUE(fs::exists(ran));
    // A directory usually carries execute bits too, so the permission alone must not be enough.
    fs::remove(updater);
    fs::create_directory(updater);
    EXPECT_FALSE(UpdaterIsStartable(&error));
    WorkingFolders.m_strProgramDir = oldProgram;
}

// The task list is global and guarded by g_csTaskLock. It is copied and emptied under the lock and
// put back the same way, while the counting in between is called with the lock released.
TEST(UpdateCheck, WaitingAndRunningJobsCountAsUnfinished) {
    EnterCriticalSection(&g_csTaskLock);
    const auto saved = g_vecTaskList;
    g_vecTaskList.clear();
    LeaveCriticalSection(&g_csTaskLock);
    EXPECT_EQ(CountUnfinishedBackgroundJobs(), 0);
    MainTask_INFO job;
    job.nState = TASK_WAITING;
    AppendTask(job);
    job.nState = TASK_PROCESSING;
    AppendTask(job);
    EXPECT_EQ(CountUnfinishedBackgroundJobs(), 2);
    EnterCriticalSection(&g_csTaskLock);
    g_vecTaskList = saved;
    LeaveCriticalSection(&g_csTaskLock);
}

}  // namespace
