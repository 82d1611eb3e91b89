/*
 * Exports JPEG pictures to PDF in two modes. In the per-picture mode, output paths are assigned
 * first, then the batch split hands each record to WriteOnePicturePdf, which leaves its result in
 * the record. In the one-document mode, QuickPdfExportThreadProc filters the list and WritePdfFile
 * adds the pages in list order, reporting through window messages and the job's failed and
 * writeError fields. Both modes save only after a page was made.
 */
#include "output/QuickPdfExport.h"

#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "output/OutputNames.h"
#include "output/PdfWriteAhead.h"
#include "platform/base/FileChecks.h"

#include <unistd.h>

#include <cerrno>

#include <exception>
#include <memory>

std::string g_strQuickPdfFolder;

// One names object serves the whole list, in order, before any PDF exists; the workers could not
// see each other's choices from the folder alone.
void AssignQuickPdfOutputPaths(std::vector<PDF_CREATE_DATA>& records, const std::string& folder) {
    UniqueOutputNames names(folder);
    for (PDF_CREATE_DATA& r : records) r.outPath = names.Next(CPublicData::GetFileTitle(r.path), ".pdf");
}

// Touches only its own record and the shared folder name, so several can run at once. The result
// stays -1 until Save replaces it, and exceptions end here as -1.
int WriteOnePicturePdf(void* item) {
    auto* record = static_cast<PDF_CREATE_DATA*>(item);
    if (!record) return -1;
    int result = -1;
    try {
        if (!yp::base::IsRegularFile(record->path)) {
            record->nResult = -1;
            return -1;
        }
        const std::string out =
            record->outPath.empty() ? g_strQuickPdfFolder + "/" + CPublicData::GetFileTitle(record->path) + ".pdf" : record->outPath;
        CPdfWrite writer(record->model);
        PdfDocument doc;
        const int created = doc.Create(out, record->nPdfA);
        if (created == -1) {
            LOG_ERROR("HPDF_New Error return,csPicPath = %s", record->path.c_str());
        } else if (created == 0) {
            PdfPreparedPicture picture(record->path, static_cast<int>(record->quality), record->tempFolder);
            // A picture that makes no page makes no file: an empty PDF is no export of it.
            PdfCheckedPicture checked = CheckPdfPicture(picture.PagePath());
            // The orientation comes from the prepared picture, not from the check of PagePath,
            // which may be the quality step's copy.
            checked.orientation = picture.Orientation();
            if (writer.WriteCheckedPage(doc, checked, record->nPaperWidth, record->nPaperHeight, picture.Dpi()) != 0) {
                LOG_ERROR("no page for %s, wstrPdfPath = %s", record->path.c_str(), out.c_str());
            } else {
                const int saved = doc.Save();
                if (saved != 0) LOG_ERROR("HPDF_SaveToFileW, wstrPdfPath = %s,hsRet = %d", out.c_str(), saved);
                result = saved;
            }
        }
    } catch (const std::exception& e) {
        LOG_ERROR("PDF create error, wstrPdfPath = %s, %s", record->outPath.c_str(), e.what());
        result = -1;
    }
    record->nResult = result;
    return result;
}

int QueueQuickPdfPerPicture(BatchRecordList* recordList, std::vector<PDF_CREATE_DATA>& records, HWND window,
                            uint8_t groups) {
    std::vector<void*> items;
    items.reserve(records.size());
    // The work items point into records, so the vector must not be resized or destroyed before the
    // groups are done.
    for (PDF_CREATE_DATA& r : records) items.push_back(&r);
    return SplitBatchIntoWorkItems(recordList, std::move(items), window, WM_BATCH_ITEM_DONE, WM_BATCH_GROUP_DONE,
                                   WriteOnePicturePdf, groups);
}

// Runs on the worker thread. Every return before Save leaves the document unsaved, and only a
// write or save error sets job.writeError.
int WritePdfFile(QuickPdfJob& job, std::vector<std::string> pictures) {
    if (job.outPath.empty()) return -1;
    try {
        CPdfWrite writer(job.model);
        PdfDocument doc;
        const int created = doc.Create(job.outPath, job.pdfa);
        if (created == -1) {
            LOG_ERROR("HPDF_New Error return,csPathOut = %s", job.outPath.c_str());
            return -1;
        }
        if (created != 0) return -1;
        // Pictures are prepared, read and checked ahead on a pool of threads
        // while the page before is written; the pages go in order.
        PdfPicturesAhead ahead(pictures,
                               [&job](const std::string& path, const yp::base::JpegParallelRun& run, int parts) {
                                   PdfAheadPicture a;
                                   // Runs on pool threads and reads only settings that stay fixed
                                   // during the run; job.failed and job.writeError are left to the
                                   // writing thread.
                                   a.prepared = std::make_unique<PdfPreparedPicture>(path, job.quality, job.tempFolder);
                                   a.checked = CheckPdfPicture(a.prepared->PagePath(), run, parts);
                                   a.checked.orientation = a.prepared->Orientation();
                                   return a;
                               });
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            if (job.stop.load()) return -1;  // the document is dropped unsaved
            // Sent, not posted: the worker waits until the window has handled it. A stop set
            // meanwhile lets this page finish and takes effect at the next check, so a stop during
            // page 3 still gives three progress messages.
            if (job.mainWindow) SendMessage(job.mainWindow, WM_KEYHOOK_OFF, 0, 0);
            int written = 0;
            {
                // Next is called once per index, which keeps a in step with pictures[i]. The inner
                // scope releases the prepared picture before the next one is taken.
                const PdfAheadPicture a = ahead.Next();
                written =
                    writer.WriteCheckedPage(doc, a.checked, job.paperWidthMm, job.paperHeightMm, a.prepared->Dpi());
            }
            // Posted before the result is looked at, so the hook also comes back on after a failed
            // write.
            if (job.mainWindow) PostMessage(job.mainWindow, WM_KEYHOOK_ON, 0, 0);
            if (written == kPdfPageWriteFailed) {
                // The file cannot grow: no later picture would make a page.
                job.writeError = doc.WriteError() ? doc.WriteError() : EIO;
                LOG_ERROR("PDF write error %d at picture %zu of %zu, csPathOut = %s", job.writeError, i + 1,
                          pictures.size(), job.outPath.c_str());
                return -1;
            }
            if (written != 0) job.failed.push_back(pictures[i]);
            // Counts from 1 and includes pictures left out, so progress reaches the full list:
            // index 3 posts 4.
            if (job.window) PostMessage(job.window, WM_BATCH_ITEM_DONE, static_cast<WPARAM>(i + 1), 0);
        }
        // Catches a stop that came during the last page, which the check at the top of the loop no
        // longer sees.
        if (job.stop.load()) return -1;
        if (doc.PageCount() == 0) {
            LOG_ERROR("PDF create error, no picture made a page, csPathOut = %s", job.outPath.c_str());
            return -1;
        }
        const int saved = doc.Save();
        if (saved != 0) {
            job.writeError = doc.WriteError() ? doc.WriteError() : EIO;
            LOG_ERROR("PDF create error,ErrCode = %x", static_cast<unsigned>(saved));
            return -1;
        }
        return 0;
    } catch (const std::exception& e) {
        LOG_ERROR("PDF create error,ErrCode = %d (%s)", errno, e.what());
        return -1;
    }
}

// The job stays the caller's: it is not freed here and must outlive the thread. Filtering works on
// a copy, so job->pictures keeps the full list.
DWORD QuickPdfExportThreadProc(LPVOID param) {
    auto* job = static_cast<QuickPdfJob*>(param);
    std::vector<std::string> pictures = job->pictures;
    // Goes from the back so that an erase moves only names already checked. With three pictures i
    // takes 2, 1, 0, and an empty list skips the loop without wrapping the unsigned index.
    for (std::size_t i = pictures.size(); i-- > 0;)
        if (!yp::base::IsRegularFile(pictures[i])) pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(i));
    // Nothing left to export is not a failure: the window closes as done.
    const int result = pictures.empty() ? 0 : WritePdfFile(*job, std::move(pictures));
    // A stop set after the save also ends here: the file stays, but no WM_CLOSE is posted.
    if (job->stop.load()) return 0;
    const bool done = result == 0 && job->failed.empty();
    if (job->window) PostMessage(job->window, WM_CLOSE, done ? kExportClosedDone : kExportClosedFailed, 0);
    return 0;
}
