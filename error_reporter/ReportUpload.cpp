/*
 * Carries out one report upload and builds the form that records it. RunReportUpload checks the
 * address, packs the files, puts the archive into cloud storage and then posts the form, stopping
 * at the first step that fails. The object key ties the last two together: the form names the
 * archive by the key it was stored under. The serial's prefix sets both the form's domestic field
 * and the edition passed to the headers.
 */
#include "error_reporter/ReportUpload.h"

#include "core/InstallSettings.h"
#include "core/ServiceRequest.h"
#include "online/CloudUpload.h"
#include "online/ZipMaker.h"
#include "platform/base/FileChecks.h"
#include "platform/base/HttpTransport.h"

#include <filesystem>
#include <system_error>

bool IsInternationalSerial(const std::string& serial) {
    return serial.rfind("SP10", 0) == 0 || serial.rfind("SP15", 0) == 0;
}

std::string BuildReportFormBody(const ReportUploadJob& job, const std::string& objectKey) {
    const ReportForm& f = job.form;
    // The limit counts characters, not bytes, so a multibyte character is not split.
    const std::string content = f.problem.empty() ? "nothing" : CutToCharacters(f.problem, 1024);
    std::string body = "objectName=" + UrlEncode(objectKey);
    body += "&sn=" + UrlEncode(job.serial);
    body += "&sv=" + UrlEncode(job.version);
    body += "&fv=";
    body += "&os=" + UrlEncode(job.osName);
    body += "&lang=" + UrlEncode(job.language);
    body += std::string("&domestic=") + (IsInternationalSerial(job.serial) ? "0" : "1");
    body += "&productName=Yelk_Plimb";
    body += "&content=" + UrlEncode(content);
    body += "&firstName=" + UrlEncode(f.firstName.empty() ? "Yelk Plimb" : f.firstName);
    body += "&lastName=" + UrlEncode(f.lastName.empty() ? "Crash_Report" : f.lastName);
    body += "&email=" + UrlEncode(f.email);
    return body;
}

int RunReportUpload(ReportUploadJob& job, int& windowResult) {
    // Checked before anything is changed, so a mistyped address leaves an earlier archive and
    // windowResult as they were.
    if (!IsValidEmailAddress(job.form.email)) return REPORT_BAD_EMAIL;
    std::error_code ec;
    // An old archive has to go first; otherwise the file check after ZipFiles could mistake it for
    // the new one.
    if (!job.zipPath.empty()) std::filesystem::remove(job.zipPath, ec);
    if (!job.files.empty() && !job.zipPath.empty()) {
        ZipFiles(job.zipPath, job.files);
        if (!yp::base::IsRegularFile(job.zipPath)) job.zipPath.clear();
    } else {
        job.zipPath.clear();
    }
    if (job.zipPath.empty()) {
        windowResult = 2;
        return REPORT_NETWORK_FAILED;
    }
    // Built once, so the four tries and the form share one key even though the clock moves on.
    const std::string key = BuildReportObjectKey(job.serial, job.clock ? job.clock() : ReportLocalTime());
    bool stored = false;
    for (int attempt = 0; attempt < 4 && !stored; ++attempt) stored = UploadFileToCloud(key, job.zipPath) == 0;
    // The archive stays on disk here, unlike after a successful put.
    if (!stored) {
        windowResult = 2;
        return REPORT_NETWORK_FAILED;
    }
    // Deleted once stored, before the form is posted, so a failed post leaves no archive behind.
    std::filesystem::remove(job.zipPath, ec);

    yp::base::HttpExchange request;
    request.url = job.serviceBase + "yelk_scanner/v1/uploadFailureFiles.do";
    request.method = yp::base::HttpMethod::kPost;
    request.body = BuildReportFormBody(job, key);
    request.headers = BuildServiceHeaderLines(request.body.size(), IsInternationalSerial(job.serial) ? 1 : 0);
    // The header block names the report's own serial, not the program's, and
    // ends with the reporter's own bundle.
    for (std::string& line : request.headers) {
        if (line.rfind("udid: ", 0) == 0) line = "udid: " + job.serial;
        if (line.rfind("App-Bundle: ", 0) == 0)
            line = "App-Bundle: " + InstallSetting("ReportAppBundle", "com.yelk.PGM");
    }
    yp::base::HttpReply reply;
    // Returns without setting windowResult: the caller keeps its earlier value when just the form
    // failed.
    if (!yp::base::PerformHttpExchange(request, reply) || !reply.Ok()) return REPORT_NETWORK_FAILED;
    windowResult = 1;
    return REPORT_SENT;
}
