#include "online/SignUploadThread.h"

#include "core/Globals.h"
#include "online/OnlineTestEnv.h"
#include "online/ReportTestServices.h"
#include "online/ZipMaker.h"
#include "platform/win/WinMessages.h"
#include "testing/TestHttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using yp::testing::FormValue;
using yp::testing::ParseForm;

namespace {

// A type 2 report with each field filled that the form sends. The problem text mixes Chinese
// characters with "&", "%" and "=", which would break the form if they went out unencoded.
SignUpload_INFO Report() {
    SignUpload_INFO r;
    r.strObjectKey = "client-failure-file/SN-TEST-1/2026-3-5-9-7-1/ProcessingErrorFile.zip";
    r.strSN = "SN-TEST-1";
    r.strSoftVersion = "2.2.260112";
    r.strFwVersion = "1.0.7";
    r.strOsName = "Debian GNU/Linux 12 (bookworm)";
    r.strLanguage = "eng";
    r.strDomestic = "0";
    r.strProblem = "页面裁切 & 50% off = wrong?";
    r.strFirstName = "Ann";
    r.strLastName = "Lee";
    r.strEmail = "ann.lee@example.com";
    r.strReportType = "2";
    r.strErrorType = "裁切错误";
    return r;
}

class SignUploadThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder named after the running test keeps the archives of different tests apart, which
        // the check for a missing archive relies on.
        dir = yp::testing::OnlineTestFolder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(dir);
        item = (dir / "signSources.jpg").string();
        yp::testing::WriteFile(item, "JPEG-bytes");
        archive = (dir / "ProcessingErrorFile.zip").string();
        // The handler captures nothing and reaches the results through the static list. It keeps
        // wParam, so 0 means sent and 1 failed.
        dialog = RegisterWindowHandle([](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg == WM_REPORT_UPLOADED) Results().push_back(static_cast<int>(wParam));
            return 0;
        });
        // The list outlives each fixture object, so answers of an earlier test have to be dropped
        // here.
        Results().clear();
    }
    void TearDown() override { UnregisterWindowHandle(dialog); }
    static std::vector<int>& Results() {
        static std::vector<int> results;
        return results;
    }
    // Runs one upload of the queue and gives the dialog's answer.
    int Upload(int reportType = 2) {
        // Start must succeed here, which also shows that the run before has lowered its flag.
        EXPECT_TRUE(queue.Start(dialog, reportType, archive, {item}));
        // The worker posts its message as its last step, so after the join the message is already
        // waiting and the loop below cannot miss it.
        queue.Wait();
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        EXPECT_EQ(Results().size(), 1u);
        // -1 stands for no answer and matches neither outcome, so a test comparing with 0 or 1
        // fails instead of reading an empty list.
        const int result = Results().empty() ? -1 : Results().back();
        Results().clear();
        return result;
    }

    // Declared before the queue and therefore destroyed after it: the queue's destructor joins the
    // worker while the services still exist.
    report_test::Services services;
    CSignUploadQueue queue;
    fs::path dir;
    std::string item, archive;
    HWND dialog = nullptr;
};

}  // namespace

TEST(SignUploadForm, FieldsInTheServiceOrderWithDefaults) {
    // The order is spelled out apart from the values, so a moved field is reported by its name
    // before the full comparison.
    const std::vector<std::string> order = {"objectName", "sn",        "sv",          "os",        "lang",
                                            "domestic",   "type",      "productName", "errorType", "fv",
                                            "content",    "firstName", "lastName",    "email"};
    const SignUpload_INFO full = Report();
    const auto fields = ParseForm(BuildSignUploadForm(full));
    ASSERT_EQ(fields.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(fields[i].first, order[i]);
    const std::vector<std::pair<std::string, std::string>> expected = {{"objectName", full.strObjectKey},
                                                                       {"sn", full.strSN},
                                                                       {"sv", full.strSoftVersion},
                                                                       {"os", full.strOsName},
                                                                       {"lang", "eng"},
                                                                       {"domestic", "0"},
                                                                       {"type", "2"},
                                                                       {"productName", "Yelk_Plimb"},
                                                                       {"errorType", full.strErrorType},
                                                                       {"fv", "1.0.7"},
                                                                       {"content", full.strProblem},
                                                                       {"firstName", "Ann"},
                                                                       {"lastName", "Lee"},
                                                                       {"email", full.strEmail}};
    // The parsed fields are decoded, so equality with the plain report values shows that encoding
    // loses nothing, including the Chinese text and the "&" in the problem.
    EXPECT_EQ(fields, expected);

    SignUpload_INFO empty = full;
    empty.strProblem.clear();
    empty.strFirstName.clear();
    empty.strLastName.clear();
    const std::string body = BuildSignUploadForm(empty);
    // Searched in the raw body with both separators, which proves that the whole value is the
    // default and not just a part of it.
    EXPECT_NE(body.find("&content=nothing&"), std::string::npos);
    EXPECT_EQ(FormValue(body, "firstName"), "Yelk Plimb");
    EXPECT_EQ(FormValue(body, "lastName"), kDefaultReportLastName);
}

// Covers the good path of type 2: two refused attempts, a stored archive, then one form.
TEST_F(SignUploadThreadTest, StorageRetriesThenTheFormAndTheDecodedFormEqualsTheReport) {
    // Two failures are the most that three attempts can absorb; a third would fail the report.
    services.tokenFailures = 2;  // the third attempt gets good credentials
    queue.Append(Report());
    EXPECT_EQ(Upload(), 0);
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_FALSE(queue.IsUploading());
    const auto objects = services.storage.Objects();
    // The object must lie under the very key that the form sends as objectName.
    ASSERT_EQ(objects.count(Report().strObjectKey), 1u);
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipArchiveFromMemory(objects.at(Report().strObjectKey).data(),
                                         objects.at(Report().strObjectKey).size(), entries));
    ASSERT_EQ(entries.size(), 1u);
    // Reading the entry back shows that the file's content was packed, not just its name.
    EXPECT_EQ(entries[0].data, "JPEG-bytes");
    const auto forms = services.Forms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0].body, BuildSignUploadForm(Report()));
    EXPECT_EQ(FormValue(forms[0].body, "content"), Report().strProblem);
}

// Each case queues two reports, and the first one's failure must also drop the second without
// trying it.
TEST_F(SignUploadThreadTest, FailuresAreToldAndEmptyTheQueue) {
    struct Case {
        const char* what;
        int tokenFailures;
        int formStatus;
        std::size_t forms;
    };
    // Three refusals use up all attempts of the first report, so no form goes out. In the other
    // two cases storage works and the first form is sent, but its status ends the run, so the
    // count is 1 and not 2.
    const Case cases[] = {{"storage refuses three times", 3, 200, 0},
                          {"service answers 500", 0, 500, 1},
                          {"service answers 404", 0, 404, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The services keep their forms across the cases, so only the difference belongs to this
        // one.
        const std::size_t formsBefore = services.Forms().size();
        services.tokenFailures = c.tokenFailures;
        services.formStatus = c.formStatus;
        queue.Append(Report());
        queue.Append(Report());
        EXPECT_EQ(Upload(), 1);
        EXPECT_EQ(queue.Size(), 0u);
        EXPECT_EQ(services.Forms().size() - formsBefore, c.forms);
    }
    EXPECT_NE(yp::testing::LogText().find("Network Error:Send Http Request Failed"), std::string::npos);
    EXPECT_NE(yp::testing::LogText().find("oss_put_object_from_file(Retry Over Twice) Failed"), std::string::npos);

    // A new try packs the archive again from the files as they are now.
    services.tokenFailures = 0;
    services.formStatus = 200;
    yp::testing::WriteFile(item, "JPEG-bytes-2");
    queue.Append(Report());
    EXPECT_EQ(Upload(), 0);
    std::vector<ZipEntryInfo> entries;
    // The key is the same as in the failed runs above, so the object read here is the one written
    // last. Old bytes in it would mean that an archive from before was sent again.
    const std::string stored = services.storage.Objects().at(Report().strObjectKey);
    ASSERT_TRUE(ReadZipArchiveFromMemory(stored.data(), stored.size(), entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].data, "JPEG-bytes-2");
}

// Type 1 has no archive: nothing is packed or stored, and the empty object key does not keep the
// form from being sent.
TEST_F(SignUploadThreadTest, PlainReportSendsOnlyTheForm) {
    SignUpload_INFO plain = Report();
    plain.strObjectKey.clear();
    plain.strReportType = "1";
    queue.Append(plain);
    EXPECT_EQ(Upload(1), 0);
    EXPECT_EQ(services.storage.PutCount(), 0u);
    // The packing step itself is skipped, not only the upload of its result.
    EXPECT_FALSE(fs::exists(archive));
    ASSERT_EQ(services.Forms().size(), 1u);
    EXPECT_EQ(FormValue(services.Forms()[0].body, "type"), "1");
}
