/*
 * Runs the upload against local test services that stand in for the cloud storage and the scanner
 * service. The fixture prepares a complete job with two small files, and each test changes one
 * part of it, calls Run and compares the outcome, windowResult, the requests received and the
 * archive on disk. Two tests without the fixture check the address rule, the serial's edition, the
 * object key and the character cut. Since a job is changed by its run, tests that run twice also
 * show what a resend meets.
 */
#include "error_reporter/ReportUpload.h"

#include "online/ReportTestServices.h"
#include "online/ZipMaker.h"
#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using yp::testing::FormValue;
using yp::testing::MakeTempDir;
using yp::testing::WriteFile;

namespace {

// A fixed moment, 2026-3-5 9:07, where only the second varies; tm_mon 2 is March.
std::tm At(int second) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = second;
    return t;
}

// A job that succeeds as it stands, so a test has to spoil only the part it is about.
class ReportUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dir = MakeTempDir("report").string() + "/";
        WriteFile(dir + "2026-3-5.log", "log line\n");
        WriteFile(dir + "crash.dmp", "signal 11\n");
        // The log comes before the dump, the order in which the collection lists them and the
        // archive test expects them.
        job.files = {dir + "2026-3-5.log", dir + "crash.dmp"};
        job.zipPath = dir + "DumpReportFile.zip";
        job.form = ReportForm{"它崩溃了", "Ann", "Lee", "ann.lee@example.com"};
        job.language = "eng";
        job.serial = "SP10A0001";
        job.version = "2.2.260112";
        job.osName = "Debian GNU/Linux 12 (bookworm)";
        job.serviceBase = services.BaseUrl();
        // Moves on by one second per call, starting at 10, so successive uploads get different
        // object keys without waiting.
        job.clock = [this] { return At(second++); };
    }
    int Run() { return RunReportUpload(job, windowResult); }

    report_test::Services services;
    ReportUploadJob job;
    int windowResult = 0;
    int second = 10;
};

}  // namespace

// The rule is narrower than what mail allows: "+" is refused, a dot is needed after the "@", and a
// trailing space is not trimmed.
TEST(ReportUploadForm, EmailAddresses) {
    struct Case {
        std::string email;
        bool ok;
    } cases[] = {
        {"ann@example.com", true},
        {".ann@mail.example.cn", true},
        {"a_b-c.d@x-y.z", true},
        {"ann@example", false},
        {"ann+tag@example.com", false},
        {"ann@example.com ", false},
        {"", false},
        {std::string(244, 'a') + "@example.com", true},  // 256 characters
        {std::string(245, 'a') + "@example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidEmailAddress(c.email), c.ok) << c.email.size() << " " << c.email;
}

TEST(ReportUploadForm, EditionKeyAndCut) {
    EXPECT_TRUE(IsInternationalSerial("SP10123"));
    EXPECT_TRUE(IsInternationalSerial("SP15"));
    EXPECT_FALSE(IsInternationalSerial("SP11123"));
    EXPECT_FALSE(IsInternationalSerial(""));
    // An empty serial leaves an empty path part, hence the two slashes in a row.
    EXPECT_EQ(BuildReportObjectKey("", At(9)), "client-failure-file//2026-3-5-9-7-9/ProcessingErrorFile.zip");
    EXPECT_EQ(BuildReportObjectKey("SN1", At(30)), "client-failure-file/SN1/2026-3-5-9-7-30/ProcessingErrorFile.zip");
    // Characters, not bytes: a cut never splits one.
    std::string text;
    // Alternates one-byte and three-byte characters, so the first 1024 are 512 of each: 512 + 1536
    // = 2048 bytes.
    for (int i = 0; i < 1500; ++i) text += i % 2 ? "中" : "a";
    const std::string cut = CutToCharacters(text, 1024);
    EXPECT_EQ(cut.size(), 512u + 512u * 3u);
    EXPECT_EQ(CutToCharacters("ab", 5), "ab");
    EXPECT_EQ(CutToCharacters("中文", 1), "中");
}

// Sends characters that have a meaning of their own in a form body, such as "&", "=", "%" and "+",
// and checks that decoding returns them unchanged. The second case leaves the texts and the serial
// empty to show the substitutes.
TEST_F(ReportUploadTest, TheServiceDecodesTheFormToTheInputs) {
    struct Case {
        ReportForm form;
        std::string serial;
        std::string content, firstName, lastName, domestic;
    } cases[] = {
        {{"100% a&b=c?\n1+1 中文", "A&B=C", "Lee+%", "ann@example.com"},
         "SP10A0001",
         "100% a&b=c?\n1+1 中文",
         "A&B=C",
         "Lee+%",
         "0"},
        {{"", "", "", "ann@example.com"}, "", "nothing", "Yelk Plimb", "Crash_Report", "1"},
    };
    for (const Case& c : cases) {
        job.form = c.form;
        job.serial = c.serial;
        // Reset before the run, so that the 1 below must come from this upload and not from the
        // case before.
        windowResult = 0;
        ASSERT_EQ(Run(), REPORT_SENT);
        EXPECT_EQ(windowResult, 1);
        const auto forms = services.Forms();
        ASSERT_FALSE(forms.empty());
        const auto& post = forms.back();
        EXPECT_EQ(post.method, "POST");
        EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
        // The udid header has to carry the job's serial, even when that is empty.
        EXPECT_EQ(post.Header("udid"), c.serial);
        // A domestic value of "0" goes with the US channel and "1" with CN; both follow from the
        // serial's prefix.
        EXPECT_EQ(post.Header("Channel"), c.domestic == "0" ? "US" : "CN");
        EXPECT_EQ(post.Header("App-Bundle"), "com.yelk.PGM");
        EXPECT_EQ(post.Header("Api-Build"), "1");
        EXPECT_EQ(FormValue(post.body, "content"), c.content);
        EXPECT_EQ(FormValue(post.body, "firstName"), c.firstName);
        EXPECT_EQ(FormValue(post.body, "lastName"), c.lastName);
        EXPECT_EQ(FormValue(post.body, "email"), "ann@example.com");
        EXPECT_EQ(FormValue(post.body, "sn"), c.serial);
        EXPECT_EQ(FormValue(post.body, "sv"), "2.2.260112");
        EXPECT_EQ(FormValue(post.body, "fv"), "");
        EXPECT_EQ(FormValue(post.body, "os"), "Debian GNU/Linux 12 (bookworm)");
        EXPECT_EQ(FormValue(post.body, "lang"), "eng");
        EXPECT_EQ(FormValue(post.body, "domestic"), c.domestic);
        EXPECT_EQ(FormValue(post.body, "productName"), "Yelk_Plimb");
        const std::string key = FormValue(post.body, "objectName");
        // Compared up to the second, which differs from case to case because the clock moves on.
        EXPECT_EQ(key.rfind("client-failure-file/" + c.serial + "/2026-3-5-9-7-", 0), 0u) << key;
        // The key named in the form must be one the storage really holds.
        EXPECT_EQ(services.storage.Objects().count(key), 1u);
        EXPECT_FALSE(fs::exists(job.zipPath));
    }
}

TEST_F(ReportUploadTest, TheArchiveHoldsTheCollectedFiles) {
    ASSERT_EQ(Run(), REPORT_SENT);
    const auto objects = services.storage.Objects();
    ASSERT_EQ(objects.size(), 1u);
    const std::string& zip = objects.begin()->second;
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipArchiveFromMemory(zip.data(), zip.size(), entries));
    ASSERT_EQ(entries.size(), 2u);
    // Entries carry bare file names, without the folder they were packed from.
    EXPECT_EQ(entries[0].name, "2026-3-5.log");
    EXPECT_EQ(entries[0].data, "log line\n");
    EXPECT_EQ(entries[1].name, "crash.dmp");
}

// Character 1024 is the first "界", so the cut must keep it whole: 1023 one-byte characters and one
// of three bytes.
TEST_F(ReportUploadTest, DescriptionIsCutAt1024Characters) {
    job.form.problem.clear();
    for (int i = 0; i < 1500; ++i) job.form.problem += i < 1023 ? "x" : "界";
    ASSERT_EQ(Run(), REPORT_SENT);
    const std::string content = FormValue(services.Forms().back().body, "content");
    EXPECT_EQ(content, std::string(1023, 'x') + "界");
}

// The older archive is the witness: its unchanged text shows that the address is checked before
// the old file is removed.
TEST_F(ReportUploadTest, BadEmailTouchesNothing) {
    WriteFile(job.zipPath, "earlier archive");
    job.form.email = "ann@example";
    EXPECT_EQ(Run(), REPORT_BAD_EMAIL);
    EXPECT_EQ(windowResult, 0);
    EXPECT_EQ(yp::testing::ReadFile(job.zipPath), "earlier archive");
    EXPECT_EQ(services.service.RequestCount(), 0u);
}

TEST_F(ReportUploadTest, StorageRefusingThreeTimesThenTakingTheFourth) {
    // Three refusals use up the first three tries, so the fourth and last one succeeds.
    services.tokenFailures = 3;
    ASSERT_EQ(Run(), REPORT_SENT);
    EXPECT_EQ(services.storage.PutCount(), 4u);
    EXPECT_EQ(services.Forms().size(), 1u);
    EXPECT_EQ(windowResult, 1);
}

// One refusal more than the test above, so the tries run out and the form is not posted.
TEST_F(ReportUploadTest, FourStorageFailuresKeepTheArchiveAndPostNothing) {
    services.tokenFailures = 4;
    EXPECT_EQ(Run(), REPORT_NETWORK_FAILED);
    EXPECT_EQ(windowResult, 2);
    EXPECT_EQ(services.storage.PutCount(), 4u);
    EXPECT_TRUE(services.Forms().empty());
    EXPECT_TRUE(fs::exists(job.zipPath));
    // A resend builds a new archive under a new key.
    windowResult = 0;
    // The job is used again as the failed run left it, with its archive path still set.
    ASSERT_EQ(Run(), REPORT_SENT);
    const auto puts = services.storage.Requests();
    ASSERT_EQ(puts.size(), 5u);
    // puts[3] is the last try of the first run and puts[4] the resend. The clock was read once per
    // run, so the keys end in second 10 and 11.
    EXPECT_NE(puts[3].path, puts[4].path);
    EXPECT_EQ(puts[4].path, "/tramby-resource/client-failure-file/SP10A0001/2026-3-5-9-7-11/ProcessingErrorFile.zip");
}

// The archive is stored in each of these cases, so only the form's reply differs. A refused form
// leaves windowResult at the 0 set before the run, while a sent one gives 1.
TEST_F(ReportUploadTest, ReplyStatusDecides) {
    struct Case {
        int status;
        int outcome;
        int result;
    } cases[] = {
        {200, REPORT_SENT, 1}, {201, REPORT_SENT, 1}, {500, REPORT_NETWORK_FAILED, 0}, {404, REPORT_NETWORK_FAILED, 0}};
    for (const Case& c : cases) {
        services.formStatus = c.status;
        windowResult = 0;
        EXPECT_EQ(Run(), c.outcome) << c.status;
        EXPECT_EQ(windowResult, c.result) << c.status;
        EXPECT_FALSE(fs::exists(job.zipPath)) << c.status;  // deleted once stored
    }
    // No service at all.
    services.service.Stop();
    windowResult = 0;
    EXPECT_EQ(Run(), REPORT_NETWORK_FAILED);
    // With the service stopped the upload fails at the storage step already, which sets 2 where a
    // refused form leaves 0.
    EXPECT_EQ(windowResult, 2);
}

// Tells two cases apart: a listed file that does not exist still yields an archive and a sent
// report, while an empty list packs nothing, clears the path and fails.
TEST_F(ReportUploadTest, NothingToPack) {
    job.files = {job.zipPath + ".missing"};
    EXPECT_EQ(Run(), REPORT_SENT);  // an empty archive is still an archive
    job.files.clear();
    windowResult = 0;
    EXPECT_EQ(Run(), REPORT_NETWORK_FAILED);
    EXPECT_EQ(windowResult, 2);
    EXPECT_TRUE(job.zipPath.empty());
}
