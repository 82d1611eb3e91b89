#pragma once
// The per-image record of the file list, the program-wide file list and the
// hand-over record of a finished scan.
#include "platform/pagora/EdgeRecords.h"
#include "platform/pagora/ImageProcessParam.h"
#include "platform/pagora/PageRecords.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The 81,360-byte page-edge block of a record, held out of line so that
// records move cheaply (sorting, list growth): a copy copies every byte, and
// an all-zero block (every import) costs no memory.
class EdgeRecordBlock {
public:
    EdgeRecordBlock() = default;
    EdgeRecordBlock(const EdgeRecordBlock& other);
    EdgeRecordBlock(EdgeRecordBlock&& other) noexcept = default;
    EdgeRecordBlock& operator=(const EdgeRecordBlock& other);
    EdgeRecordBlock& operator=(EdgeRecordBlock&& other) noexcept = default;
    EdgeRecordBlock& operator=(const EdgeAdjustRecord& record);

    // The block (all zero bytes until written).
    const EdgeAdjustRecord& Get() const;
    operator const EdgeAdjustRecord&() const { return Get(); }
    // The block for writing in place.
    EdgeAdjustRecord& Edit();

private:
    std::unique_ptr<EdgeAdjustRecord> m_block;
};

// One picture or video of the main window's list. Copies copy every member
// (strings by value, blocks byte for byte).
struct ImageUnitCells {
    std::string strSourcePath;      // unprocessed capture ("sources"); empty for imports
    std::string strBasePath;        // processed page before colour changes ("base"); empty for imports
    std::string strImportCopyPath;  // an import's copy under "base4imp"; empty for captures
    std::string strFilePath;        // the file the user sees: the record's identity
    std::string strSparePath;       // a second name of the picture; stays empty
    std::string strIconPath;        // the picture a scan window's strip shows for a video; empty otherwise
    std::int32_t nDpi = 0;          // capture resolution; 0 for imports
    std::int32_t nColorClass = 0;   // 0 undetermined, 1 grey, 2 colour
    std::int32_t nScanStyle = 0;    // 1 spread, 2 single, 3 unprocessed, 4 synthesis, 5 area; 0 import
    std::int32_t nColorMode = 0;    // 0 unchanged, 1 colour, 2 shading, 3 seal, 4 grey, 5 b/w, 7 auto
    std::int32_t nIntensityLevel = 0;
    std::int32_t nReserved1 = 0;
    std::int32_t nHalfPage = 0;
    std::int32_t nRightHalf = 0;
    std::int32_t nReserved2 = 0;
    std::int32_t nMediaKind = 0;  // 0 picture, 1 video
    PageCutResult cutResult{};
    ImageProcessParam processParam = DefaultProcessParam();
    EdgeRecordBlock edgeRecord;
    std::int32_t bFrontSide = 0;
    std::int32_t nPaperType = 0;  // 0 A4, 1 A3
    std::int32_t nOrientation = 0;
    std::uint8_t bySplitOrder = 1;  // 0 one page, 1 two halves, 2 halves exchanged
    std::int32_t nWidth = 0;
    std::int32_t nHeight = 0;

    // All zero except entry 7 (JPEG quality 70) and entry 19 (2).
    static constexpr ImageProcessParam DefaultProcessParam() {
        ImageProcessParam p{};
        p.nJpegQuality = 70;
        p.nParam76 = 2;
        return p;
    }
};

// The main window's list, in display order. Workers (the scanned-file merge,
// the batch delete) change it while the user interface reads it: every
// access holds FileListLock() (core/FileListAccess.h).
extern std::vector<ImageUnitCells> g_vecFileList;

// What the main window hands to the scanned-file merge: the scanned records
// and the window that receives the merged / finished message. Once queued
// the merge owns it and deletes it (ImportScannedFiles, core/ScanImport.h).
struct ScanImportRecord {
    std::vector<ImageUnitCells> vecScanned;
    HWND hMainWnd = nullptr;
};
