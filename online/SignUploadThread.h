#pragma once
// The problem report's upload: the queue of reports the report dialog
// fills, the worker that puts each report's archive into cloud storage and
// posts its form to the scanner service, and the form itself.
#include "online/SignUploadInfo.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Posted to the report dialog: wParam 0 sent, 1 failed.
inline constexpr UINT WM_REPORT_UPLOADED = 1389;

// The form's last name when the user gave none.
inline constexpr const char* kDefaultReportLastName = "Image_Processing_Error";

// The report queue and its running flag; the worker is joined by Wait and
// by the destructor.
class CSignUploadQueue {
public:
    ~CSignUploadQueue();
    void Append(const SignUpload_INFO& report);
    std::optional<SignUpload_INFO> Front() const;
    void PopFront();
    void Clear();
    std::size_t Size() const;
    bool IsUploading() const { return m_bReportUploading.load() != 0; }
    // Stops the worker after its current report.
    void Stop() { m_bReportUploading = 0; }

    // Starts SignUploadThread for dialog; false while one still runs.
    bool Start(HWND dialog, int reportType, const std::string& archivePath, std::vector<std::string> archiveItems);
    // Waits for the worker to end.
    void Wait();

private:
    friend void SignUploadThread(CSignUploadQueue& queue, HWND dialog, int reportType, std::string archivePath,
                                 std::vector<std::string> archiveItems);
    mutable std::mutex m_lock;
    std::deque<SignUpload_INFO> m_vecReports;
    std::atomic<int> m_bReportUploading{0};
    std::thread m_thread;
};

// The form body: every value percent-encoded, the fields in the service's
// order.
std::string BuildSignUploadForm(const SignUpload_INFO& report);
// Posts one report form to the configured scanner service. 1 when the
// service answered 200 or 201, else 0.
int SendSignUploadMsg(const SignUpload_INFO& report);
// Packs archiveItems into archivePath (report type 2), works off the queue
// (the archive into storage under each report's key, three attempts, then
// the form) and posts WM_REPORT_UPLOADED to dialog. After a failure the
// queue is emptied.
void SignUploadThread(CSignUploadQueue& queue, HWND dialog, int reportType, std::string archivePath,
                      std::vector<std::string> archiveItems);
