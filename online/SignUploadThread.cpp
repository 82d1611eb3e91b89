/*
 * Sends queued problem reports from a worker thread and tells the dialog the outcome in a single
 * window message. Start raises the running flag and launches the worker. For report type 2 the
 * worker packs one archive up front; it then copies the front report, stores the archive under the
 * report's key, posts the form and pops the report, until the queue is empty, a step fails or the
 * flag drops. The mutex guards only the deque, while the flag is atomic, so Stop needs no lock.
 */
#include "online/SignUploadThread.h"

#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ServiceRequest.h"
#include "online/CloudUpload.h"
#include "online/ZipMaker.h"
#include "platform/base/HttpTransport.h"
#include "platform/win/WinMessages.h"

#include <filesystem>
#include <system_error>

CSignUploadQueue::~CSignUploadQueue() {
    Stop();
    Wait();
}

void CSignUploadQueue::Append(const SignUpload_INFO& report) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_vecReports.push_back(report);
}

std::optional<SignUpload_INFO> CSignUploadQueue::Front() const {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_vecReports.empty()) return std::nullopt;
    return m_vecReports.front();
}

void CSignUploadQueue::PopFront() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_vecReports.empty()) m_vecReports.pop_front();
}

void CSignUploadQueue::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_vecReports.clear();
}

std::size_t CSignUploadQueue::Size() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_vecReports.size();
}

bool CSignUploadQueue::Start(HWND dialog, int reportType, const std::string& archivePath,
                             std::vector<std::string> archiveItems) {
    if (IsUploading()) return false;
    // A worker that has finished, or was told to stop, is still joinable; assigning a new thread
    // over it would end the program.
    Wait();
    // Raised before the thread exists, because the worker leaves its loop as soon as it reads 0.
    m_bReportUploading = 1;
    m_thread = std::thread(SignUploadThread, std::ref(*this), dialog, reportType, archivePath, std::move(archiveItems));
    return true;
}

void CSignUploadQueue::Wait() {
    // A thread cannot join itself, so a call from the worker returns at once.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

std::string BuildSignUploadForm(const SignUpload_INFO& r) {
    std::string body = "objectName=" + UrlEncode(r.strObjectKey);
    body += "&sn=" + UrlEncode(r.strSN);
    body += "&sv=" + UrlEncode(r.strSoftVersion);
    body += "&os=" + UrlEncode(r.strOsName);
    body += "&lang=" + UrlEncode(r.strLanguage);
    body += "&domestic=" + UrlEncode(r.strDomestic);
    body += "&type=" + UrlEncode(r.strReportType);
    body += "&productName=Yelk_Plimb";
    body += "&errorType=" + UrlEncode(r.strErrorType);
    body += "&fv=" + UrlEncode(r.strFwVersion);
    // The literal holds only letters and needs no encoding; the user's text does, or an "&" in it
    // would begin a new field.
    body += "&content=" + (r.strProblem.empty() ? std::string("nothing") : UrlEncode(r.strProblem));
    body += "&firstName=" + UrlEncode(r.strFirstName.empty() ? "Yelk Plimb" : r.strFirstName);
    body += "&lastName=" + UrlEncode(r.strLastName.empty() ? kDefaultReportLastName : r.strLastName);
    body += "&email=" + UrlEncode(r.strEmail);
    return body;
}

int SendSignUploadMsg(const SignUpload_INFO& report) {
    yp::base::HttpExchange request;
    request.url = g_strServiceBaseUrl + "yelk_scanner/v1/uploadFailureFiles.do";
    request.method = yp::base::HttpMethod::kPost;
    request.body = BuildSignUploadForm(report);
    request.headers = BuildServiceHeaderLines(request.body.size(), g_bInternationalEdition);
    LOG_INFO("PostUrl:%s", request.url.c_str());
    yp::base::HttpReply reply;
    if (!yp::base::PerformHttpExchange(request, reply)) {
        LOG_ERROR("Network Error:Send Http Error,code = %d", reply.curlCode);
        return 0;
    }
    if (!reply.Ok()) {
        LOG_ERROR("Network Error:Send Http Request Failed");
        return 0;
    }
    return 1;
}

void SignUploadThread(CSignUploadQueue& queue, HWND dialog, int reportType, std::string archivePath,
                      std::vector<std::string> archiveItems) {
    if (reportType == 2) {
        std::error_code ec;
        // The error_code overload keeps a missing old archive from throwing.
        std::filesystem::remove(archivePath, ec);
        ZipFiles(archivePath, archiveItems);
    }
    bool failed = false;
    while (queue.IsUploading()) {
        // Front hands out a copy, so no lock is held during the slow network calls and Append
        // stays possible. The report leaves the queue only after its form was accepted.
        const std::optional<SignUpload_INFO> report = queue.Front();
        if (!report) break;
        if (reportType == 2) {
            int nRetOssPut = -1;
            // The start value -1 forces a first attempt, and the first 0 ends the loop.
            for (int attempt = 0; attempt < 3 && nRetOssPut != 0; ++attempt)
                nRetOssPut = UploadFileToCloud(report->strObjectKey, archivePath);
            if (nRetOssPut != 0) {
                LOG_ERROR("oss_put_object_from_file(Retry Over Twice) Failed,nRetOssPut = %d", nRetOssPut);
                failed = true;
                break;
            }
        }
        if (!SendSignUploadMsg(*report)) {
            LOG_ERROR("Network Error:Send Http Request Failed");
            failed = true;
            break;
        }
        queue.PopFront();
    }
    // A stop with reports left is no success either.
    if (!failed && queue.Size() != 0) failed = true;
    // With three reports queued and a Stop during the second, the second is still sent, one is
    // left over, and that one is dropped and told as a failure.
    if (failed) queue.Clear();
    // Lowered after the queue is cleared and before the message is posted, so the dialog can call
    // Start again while handling it.
    queue.m_bReportUploading = 0;
    ::PostMessage(dialog, WM_REPORT_UPLOADED, failed ? 1 : 0, 0);
}
