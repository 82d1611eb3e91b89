#pragma once
// The crash report's upload: the e-mail check, the archive of the collected
// files, its put into cloud storage with temporary credentials (four tries)
// and the form post that records the report with the scanner service.
#include "core/ServiceRequest.h"
#include "online/ReportNames.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

// Outcomes, the first parameter of WM_UPLOAD_RESULT.
inline constexpr int REPORT_SENT = 0;
inline constexpr int REPORT_BAD_EMAIL = 1;
inline constexpr int REPORT_NETWORK_FAILED = 2;

struct ReportForm {
    std::string problem;
    std::string firstName;
    std::string lastName;
    std::string email;
};

// What one upload works on; nothing of it is shared with the window.
struct ReportUploadJob {
    ReportForm form;
    std::vector<std::string> files;  // to pack
    std::string zipPath;             // the archive; "" when packing failed
    std::string language;            // "zho", ...
    std::string serial;              // the installation's device serial ("" when none)
    std::string version;             // [SoftVersion] CurrentSoftVersion, "1.x" when none
    std::string osName;              // the system's own name
    std::string serviceBase;         // the scanner service, ending in "/"
    std::function<std::tm()> clock;  // local time; the system clock when empty
};

// The serial begins with "SP10" or "SP15".
bool IsInternationalSerial(const std::string& serial);
// The form body; every value percent-encoded.
std::string BuildReportFormBody(const ReportUploadJob& job, const std::string& objectKey);

// Runs one upload. windowResult is set to 1 when the service took the report
// and to 2 when nothing could be packed or the storage refused four times;
// zipPath is cleared when packing failed. Returns the outcome.
int RunReportUpload(ReportUploadJob& job, int& windowResult);
