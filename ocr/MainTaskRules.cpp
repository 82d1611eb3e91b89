/*
 * Derives dialog filters, label names, job numbers and file lists from plain job data, without
 * touching the task list or its lock. A caller that passes the shared list must therefore hold the
 * lock itself.
 */
#include "ocr/MainTaskRules.h"

#include <filesystem>

std::string SaveFilterForExportType(int exportType) {
    switch (exportType) {
        case OCR_EXPORT_PDF:
            return "PDF(*.pdf)|*.pdf||";
        case OCR_EXPORT_XLS:
            return "Microsoft Excel 97-2003 (*.xls)|*.xls||";
        case OCR_EXPORT_XLSX:
            return "Microsoft Excel (*.xlsx)|*.xlsx||";
        case OCR_EXPORT_DOC:
            return "Microsoft Word 97-2003 (*.doc)|*.doc||";
        case OCR_EXPORT_DOCX:
            return "Microsoft Word (*.docx)|*.docx||";
        case OCR_EXPORT_TXT:
            return "txt(*.txt)|*.txt||";
        case OCR_EXPORT_PDFA_1A:
        case OCR_EXPORT_PDFA_1B:
            return "PDF/A(*.pdf)|*.pdf||";
        default:
            // Types without a case of their own, such as the formula type, get a filter offering
            // six formats.
            return "PDF(*.pdf)|*.pdf|Microsoft Word (*.docx)|*.docx|Microsoft Word 97-2003 (*.doc)|*.doc|"
                   "Microsoft Excel (*.xlsx)|*.xlsx|Microsoft Excel 97-2003 (*.xls)|*.xls|txt(*.txt)|*.txt||";
    }
}

std::string KindLabelName(const MainTask_INFO& job) {
    // Tested first, so a quick job gets this label whatever its export type.
    if (job.bQuickOcr) return "labQuickOCR";
    switch (job.nExportType) {
        case OCR_EXPORT_XLS:
        case OCR_EXPORT_XLSX:
            return "labOCR_Excel";
        case OCR_EXPORT_DOC:
        case OCR_EXPORT_DOCX:
            return "labOCR_Word";
        case OCR_EXPORT_TXT:
            return "labOCR_TXT";
        case OCR_EXPORT_PDF:
        case OCR_EXPORT_PDFA_1A:
        case OCR_EXPORT_PDFA_1B:
            return "labOCR_PDF";
        default:
            return "";
    }
}

// With a quick DOCX, a quick PDF and a plain PDF job in the list, the quick PDF job counts 3 and
// the plain one 2. A job already in the list counts itself.
int CountJobsOfKind(const std::vector<MainTask_INFO>& jobs, const MainTask_INFO& job) {
    int n = 0;
    for (const MainTask_INFO& other : jobs) {
        if (job.bQuickOcr ? (other.bQuickOcr || other.nExportType == job.nExportType)
                          : other.nExportType == job.nExportType)
            ++n;
    }
    return n;
}

std::string RowFileListText(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& f : files) text += std::filesystem::path(f).filename().string() + "  ";
    return text;
}
