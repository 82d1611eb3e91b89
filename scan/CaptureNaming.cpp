/*
 * Decides what the files of one capture are called and where they go. PlanCapturePaths either
 * reuses the paths of a re-scanned record or builds a title from the barcode or the time, then
 * lets UniqueCapturePaths look for a number that is free in all three folders. Nothing is created
 * on disk, so a planned name is taken only once the caller writes the file. Lengths are counted in
 * characters, not bytes.
 */
#include "scan/CaptureNaming.h"

#include "core/ColorMode.h"
#include "core/PublicData.h"
#include "core/TextConvert.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

std::string Folder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A lone "/" keeps its slash, because the loop stops at one character.
    return folder;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) || ec;  // an unreadable place counts as taken
}

long long CharCount(const std::string& s) { return static_cast<long long>(Utf8ToUtf32Text(s).size()); }

}  // namespace

std::string CaptureTimeName(const std::tm& t) {
    // struct tm counts years from 1900 and months from 0, so year 126 and month 0 give
    // "IMG_2026_01".
    char name[64];
    std::snprintf(name, sizeof name, "IMG_%.04d_%.02d_%.02d_%.02d_%.02d_%.02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return name;
}

int JpegQualityForLevel(int level) {
    switch (level) {
        case 3:
            return 88;
        case 2:
            return 70;
        case 1:
            return 40;
        default:
            return 100;
    }
}

int GrabColorArgument(int colorMode, bool international) {
    // A value outside the known modes falls back to Color, and the international flag is passed on
    // only for Seal.
    const ColorMode mode = ColorModeFromValue(colorMode).value_or(ColorMode::Color);
    return GrabColorValue({mode, mode == ColorMode::Seal && international});
}

std::string BarcodeFileTitle(const std::string& text, long long budget) {
    if (budget <= 0) return {};
    // Malformed bytes become U+FFFD; control characters (NUL included) go:
    // in UTF-8 they are the bytes below 0x20, 0x7F and C2 80..C2 9F.
    const std::string valid = AnsiToUnicode(text);
    std::string clean;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        if (c < 0x20 || c == 0x7F) continue;
        // In valid UTF-8 the byte C2 occurs only as the lead of a two-byte character. A second
        // byte below A0 makes it a control character, so both bytes are skipped; C2 A0 and above
        // are kept.
        if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
            ++i;
            continue;
        }
        clean += static_cast<char>(c);
    }
    clean = CPublicData::SanitizeFileName(clean);
    const std::size_t start = clean.find_first_not_of('.');
    clean = start == std::string::npos ? std::string() : clean.substr(start);
    // Cutting comes before the trim below because it can expose a new trailing space: "AB CD" cut
    // to 3 is "AB ", which then becomes "AB".
    clean = CutToChars(clean, static_cast<std::size_t>(budget));
    // Trailing spaces and dots make names other programs refuse.
    while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
    return clean;
}

bool UniqueCapturePaths(const CaptureFolders& folders, const std::string& title,
                        const std::vector<std::string>& suffixes, std::vector<ImageUnitCells>* records) {
    // records may be longer than suffixes; the extra ones stay as they are.
    if (!records || records->size() < suffixes.size()) return false;
    const std::string dirs[3] = {Folder(folders.sources), Folder(folders.base), Folder(folders.storage)};
    // The bound ends the search when no number can be free, for example when a folder cannot be
    // read and each name counts as taken.
    for (int n = 0; n < 100000; ++n) {
        const std::string tail = n == 0 ? ".jpg" : "(" + std::to_string(n) + ").jpg";
        bool taken = false;
        for (const std::string& suffix : suffixes)
            for (const std::string& dir : dirs) taken = taken || Exists(dir + "/" + title + suffix + tail);
        // One taken file rejects the number for all suffixes and folders, which keeps the files of
        // a capture under the same number.
        if (taken) continue;
        for (std::size_t i = 0; i < suffixes.size(); ++i) {
            ImageUnitCells& r = (*records)[i];
            r.strSourcePath = dirs[0] + "/" + title + suffixes[i] + tail;
            r.strBasePath = dirs[1] + "/" + title + suffixes[i] + tail;
            r.strFilePath = dirs[2] + "/" + title + suffixes[i] + tail;
        }
        return true;
    }
    return false;
}

bool PlanCapturePaths(const CaptureRequest& q, CapturePlan* plan) {
    if (!plan) return false;
    const std::string timeName = CaptureTimeName(q.time);
    plan->name = timeName;
    plan->split = false;
    plan->clearScanList = false;
    const std::string sources = Folder(q.folders.sources), base = Folder(q.folders.base),
                      storage = Folder(q.folders.storage);

    // Covers an ordinary re-scan and the first side of a style 4 pair. Existing files are not
    // checked, since overwriting is intended.
    if (q.scanMode == 1 && q.rescanRecord && (q.style != 4 || !q.secondSide)) {
        // A re-scan writes over the replaced file's three paths.
        const ImageUnitCells& r = *q.rescanRecord;
        // For "/photos/page7.jpg" the title is "page7", used where the old record has no source or
        // base path.
        const std::string title = CPublicData::GetFileTitle(r.strFilePath);
        plan->first.strFilePath = r.strFilePath;
        if (q.style == 4) {
            plan->first.strSourcePath = r.strSourcePath.empty() ? sources + "/" + timeName + ".jpg" : r.strSourcePath;
            plan->first.strBasePath = r.strBasePath.empty() ? base + "/" + timeName + ".jpg" : r.strBasePath;
        } else {
            plan->first.strSourcePath = r.strSourcePath.empty() ? sources + "/" + title + ".jpg" : r.strSourcePath;
            plan->first.strBasePath = r.strBasePath.empty() ? base + "/" + title + ".jpg" : r.strBasePath;
        }
        plan->clearScanList = true;
        return true;
    }
    if (q.scanMode == 1 && q.rescanRecord) {
        // The second side of a re-scanned synthesis pair gets names of its own.
        std::vector<ImageUnitCells> one(1, plan->first);
        if (!UniqueCapturePaths(q.folders, timeName, {""}, &one)) return false;
        plan->first = one[0];
        return true;
    }

    std::string name = timeName;
    bool barcodeName = false;
    if (!q.barcodeText.empty()) {
        // The same title goes into all three folders, so the longest one sets the budget. A folder
        // of 251 characters gives -1, an empty title and so the time name.
        const long long longest = std::max({CharCount(sources), CharCount(base), CharCount(storage)});
        const std::string title = BarcodeFileTitle(q.barcodeText, 250 - longest);
        // A title already in the scan list falls back to the time name instead of getting a
        // number.
        const bool used = std::find(q.scannedTitles.begin(), q.scannedTitles.end(), title) != q.scannedTitles.end();
        if (!title.empty() && !used) {
            name = title;
            barcodeName = true;
        }
    }
    plan->name = name;
    if (q.style == 1 && q.splitPages != 0) {
        plan->split = true;
        // Must precede the search, so that the second record carries the caller's other fields
        // too.
        plan->second = plan->first;
        std::vector<ImageUnitCells> pair = {plan->first, plan->second};
        if (!UniqueCapturePaths(q.folders, name, {"L", "R"}, &pair)) return false;
        plan->first = pair[0];
        plan->second = pair[1];
        return true;
    }
    std::vector<ImageUnitCells> one(1, plan->first);
    // "S" marks a single picture named by time; barcode names and several objects go without it.
    if (!UniqueCapturePaths(q.folders, name, {q.multiTarget || barcodeName ? "" : "S"}, &one)) return false;
    plan->first = one[0];
    return true;
}
