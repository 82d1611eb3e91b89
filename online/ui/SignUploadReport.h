#pragma once
// The problem report's files and record: the report folder with copies of
// the current page's pictures and the day's logs, their thumbnails, the
// error-type rule by model, the record the form is sent from and the list of
// files the archive holds.
#include "online/SignUploadInfo.h"
#include "platform/dui/UIBase.h"

#include <ctime>
#include <string>
#include <vector>

// The pictures of the current page: its unprocessed capture, its processed
// page and, for one half of a split page, the other half's processed page.
struct ReportPictures {
    std::string source;
    std::string result;
    std::string pairResult;  // "" when there is no second half
};

// What the report folder holds after PrepareReportFiles.
struct PreparedReport {
    SignUpload_INFO info;  // pictures and log copies
    std::string thumbSource, thumbDest1, thumbDest2;
    SIZE sizeSource{}, sizeDest1{}, sizeDest2{};  // 0 x 0 when not made
    int logKinds = 0;                             // REPORT_* kinds whose copy exists
};

inline constexpr int kReportThumbnailSide = 60;

// The information folder + "signUpdate/".
std::string SignUploadFolder(const std::string& infoDir);
// Empties and fills the report folder (owner only): the pictures as
// "signSources.jpg", "signDest1.jpg", "signDest2.jpg" (a failed copy keeps
// its path but gets no thumbnail), the day's logs of date from
// infoDir + "QX_log/" and the 60 x 60 thumbnails.
PreparedReport PrepareReportFiles(const ReportPictures& pictures, const std::string& infoDir, const std::tm& date);
// A thumbnail of source at most 60 x 60 saved as JPEG; its size, 0 x 0 when
// the source cannot be read.
SIZE MakeThumbnail(const std::string& source, const std::string& thumbnail);
// The image attribute text of a thumbnail of size centred in a square
// control of side pixels.
std::string CentredThumbnailImage(const std::string& path, SIZE size, int side);

// The models whose reports offer the first error type.
bool IsReportErrorTypeModel(const std::string& modelCode);

// The form fields the user gave, already cut to their lengths.
struct ReportTexts {
    std::string problem, firstName, lastName, email, errorType;
};
// Cuts the problem text to 200 characters and each name to 20.
ReportTexts CutReportTexts(std::string problem, std::string firstName, std::string lastName, std::string email,
                           std::string errorType);
// Fills the record from the installation, the texts and the time; report
// type 2 gets the object key.
void FillReportRecord(SignUpload_INFO& info, const ReportTexts& texts, int reportType, const std::tm& now,
                      const std::string& firmwareVersion);
// The archive's items: each non-empty one of source, line picture, data
// file and the four logs, then the result pictures in order.
std::vector<std::string> ReportArchiveItems(const SignUpload_INFO& info);
