/*
 * Collects the files of a problem report in a scratch folder and fills the record that describes
 * them. PrepareReportFiles copies the pictures and logs and notes their paths in a
 * SignUpload_INFO; CutReportTexts and FillReportRecord add the user's texts and the installation's
 * data to such a record, and ReportArchiveItems turns its paths into the list to pack. Paths are
 * built by plain concatenation, so the information folder must be passed with its trailing slash.
 * FillReportRecord reads global settings, which have to be set before it is called.
 */
#include "online/ui/SignUploadReport.h"

#include "core/FileHelpers.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/PublicData.h"
#include "core/ServiceRequest.h"
#include "core/ui/ShellThumbnail.h"
#include "online/ReportNames.h"
#include "platform/base/FileChecks.h"
#include "platform/base/FileReplace.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

namespace {

// A copy into the report folder, whole or not at all. The folder is scratch
// (emptied first, removed with the dialog): its new files are not flushed.
bool CopyIntoReport(const std::string& from, const std::string& to) {
    // The tests run from left to right: an empty path or a missing file gives false before
    // anything is written.
    return !from.empty() && yp::base::IsRegularFile(from) && yp::base::CopyFileAtomically(from, to, true, false);
}

// Runs the jobs side by side (one on the calling thread) and waits for all.
void RunSideBySide(const std::vector<std::function<void()>>& jobs) {
    std::vector<std::future<void>> started;
    // Starts at 1 because job 0 is kept for the calling thread.
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        try {
            started.push_back(std::async(std::launch::async, jobs[i]));
        } catch (const std::system_error&) {
            jobs[i]();  // no thread to be had: here, in turn
        }
    }
    if (!jobs.empty()) jobs[0]();
    // Waits for each thread and passes on an exception from its job. If a job on this thread
    // throws first, the futures' destructors still wait, so references held by the jobs stay
    // valid.
    for (std::future<void>& f : started) f.get();
}

}  // namespace

std::string SignUploadFolder(const std::string& infoDir) { return infoDir + "signUpdate/"; }

// Gives the size of the saved picture, not the limit, for the caller to centre it; 0 x 0 stands
// for every failure before saving.
SIZE MakeThumbnail(const std::string& source, const std::string& thumbnail) {
    if (!yp::base::IsRegularFile(source)) return SIZE{};
    HBITMAP bitmap = nullptr;
    const SIZE side{kReportThumbnailSide, kReportThumbnailSide};
    if (GetShellThumbnail(source, &bitmap, &side) != 0 || !bitmap) return SIZE{};
    const ThumbnailSize size = SaveBitmapToFile(&bitmap, thumbnail);
    return SIZE{size.cx, size.cy};
}

std::string CentredThumbnailImage(const std::string& path, SIZE size, int side) {
    if (size.cx <= 0 || size.cy <= 0) return "";
    // For 60 x 45 in a square of 60, left is 0 and top is 7, which gives dest='0,7,60,52'; 30 x 60
    // gives '15,0,45,60'. An odd remainder is rounded down.
    const int left = (side - size.cx) / 2, top = (side - size.cy) / 2;
    return "file='" + path + "' dest='" + std::to_string(left) + "," + std::to_string(top) + "," +
           std::to_string(left + size.cx) + "," + std::to_string(top + size.cy) + "'";
}

PreparedReport PrepareReportFiles(const ReportPictures& pictures, const std::string& infoDir, const std::tm& date) {
    PreparedReport out;
    const std::string folder = SignUploadFolder(infoDir);
    // An earlier report's files must not go with this one.
    DeleteFolderTree(folder);
    // Takes the error so that nothing is thrown here; without the folder the copies fail and the
    // sizes and logKinds stay 0.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::chmod(folder.c_str(), 0700);

    out.info.strSourcePic = folder + "signSources.jpg";
    out.info.dqResultPic.push_back(folder + "signDest1.jpg");
    // The number of entries tells later code whether there is a second half. The list is complete
    // before the jobs take references to its entries.
    if (!pictures.pairResult.empty()) out.info.dqResultPic.push_back(folder + "signDest2.jpg");
    out.thumbSource = folder + "smallSource.jpg";
    out.thumbDest1 = folder + "smallDst1.jpg";
    out.thumbDest2 = folder + "smallDst2.jpg";
    // Each picture's copy and thumbnail (one reduced decode of the copy) on
    // its own thread; a failed copy keeps its path but gets no thumbnail.
    auto picture = [](const std::string& from, const std::string& copy, const std::string& thumb, SIZE& size) {
        // The captures refer to the caller's objects, not to this lambda's parameters, so pictures
        // and out must live until the jobs are done. Each job writes only its own size, so no lock
        // is needed.
        return [&from, &copy, &thumb, &size] {
            if (CopyIntoReport(from, copy)) size = MakeThumbnail(copy, thumb);
        };
    };
    std::vector<std::function<void()>> jobs = {
        picture(pictures.source, out.info.strSourcePic, out.thumbSource, out.sizeSource),
        picture(pictures.result, out.info.dqResultPic[0], out.thumbDest1, out.sizeDest1)};
    if (out.info.dqResultPic.size() > 1)
        jobs.push_back(picture(pictures.pairResult, out.info.dqResultPic[1], out.thumbDest2, out.sizeDest2));
    // Must return before out is used or handed back, since the jobs write into it.
    RunSideBySide(jobs);

    const std::string logs = infoDir + "QX_log/";
    struct Log {
        int kind;
        std::string* copy;
    };
    const Log kLogs[] = {{REPORT_MAIN_LOG, &out.info.strMainLog},
                         {REPORT_PAGORA_LOG, &out.info.strPagoraLog},
                         {REPORT_PIXWEL_LOG, &out.info.strPixwelLog},
                         {REPORT_OSTRIX_LOG, &out.info.strOstrixLog}};
    for (const Log& log : kLogs) {
        const std::string name = ReportLogName(log.kind, date);
        // A log that is missing for the day leaves its field empty and its bit clear, so it is not
        // archived. Pictures differ: their paths are set before copying.
        if (!CopyIntoReport(logs + name, folder + name)) continue;
        *log.copy = folder + name;
        out.logKinds |= log.kind;
    }
    return out;
}

bool IsReportErrorTypeModel(const std::string& modelCode) {
    static const char* const kModels[] = {
        "DM60", "DM61", "DM62", "DM63", "DM67", "DM69", "DM64", "DM65", "DM68", "DM70", "DM71", "DM72", "DM84",
        "DM92", "DM93", "DM85", "DM81", "DM82", "DM86", "DM87", "DM88", "DM41", "DM45", "DM46", "DM43", "DM44",
        "DM42", "DM10", "DM11", "DM16", "DM23", "DM22", "DM33", "DM34", "DM38", "DM30", "DM08", "DM12", "DM13",
        "DM50", "DM55", "DM32", "DM35", "DM36", "DM37", "DM31", "DM14", "DM21", "DM19", "DM15"};
    // Compares the whole code, case included: "DM60" matches, "dm60" and "DM6" do not.
    return std::any_of(std::begin(kModels), std::end(kModels), [&](const char* m) { return modelCode == m; });
}

ReportTexts CutReportTexts(std::string problem, std::string firstName, std::string lastName, std::string email,
                           std::string errorType) {
    // Counted in characters, so 250 Chinese characters become 200 and none is split. The address
    // and the error type pass through uncut.
    return ReportTexts{CutToCharacters(problem, 200), CutToCharacters(firstName, 20), CutToCharacters(lastName, 20),
                       std::move(email), std::move(errorType)};
}

void FillReportRecord(SignUpload_INFO& info, const ReportTexts& texts, int reportType, const std::tm& now,
                      const std::string& firmwareVersion) {
    // The time is used for nothing else; with other types the record keeps the object key it had.
    if (reportType == 2) info.strObjectKey = BuildReportObjectKey(g_strDeviceSN, now);
    info.strSN = g_strDeviceSN;
    info.strSoftVersion = g_strSoftVersion;
    info.strFwVersion = firmwareVersion;
    info.strOsName = CPublicData::GetOsName();
    info.strLanguage = g_strLanguage;
    // Inverted on purpose of the field: "0" for the international edition, "1" otherwise.
    info.strDomestic = g_bInternationalEdition ? "0" : "1";
    info.strProblem = texts.problem;
    info.strFirstName = texts.firstName;
    info.strLastName = texts.lastName;
    info.strEmail = texts.email;
    info.strReportType = std::to_string(reportType);
    info.strErrorType = texts.errorType;
}

std::vector<std::string> ReportArchiveItems(const SignUpload_INFO& info) {
    std::vector<std::string> items;
    for (const std::string* path : {&info.strSourcePic, &info.strLinePic, &info.strDataFile, &info.strMainLog,
                                    &info.strOstrixLog, &info.strPagoraLog, &info.strPixwelLog})
        if (!path->empty()) items.push_back(*path);
    // Taken as they stand, without a test for empty paths, so a picture that is to stay out must
    // be removed from the list and not blanked.
    for (const std::string& result : info.dqResultPic) items.push_back(result);
    return items;
}
