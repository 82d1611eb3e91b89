/*
 * Builds the record for one source file from its path and its image info; the copy path is only
 * worked out, nothing is copied.
 */
#include "core/JpegResolution.h"
#include "core/PublicData.h"

ImageUnitCells CPublicData::MakeFileRecord(const std::string& source, const std::string& targetFolder) {
    ImageUnitCells record;
    record.strFilePath = source;
    const auto dot = source.find_last_of('.');
    if (dot != std::string::npos && source.compare(dot + 1, std::string::npos, "mp4") == 0) record.nMediaKind = 1;
    record.nHalfPage = 0;
    record.nRightHalf = 0;
    std::string folder = targetFolder;
    // Makes "/t" and "/t/" give the same copy path, "/t/a.jpg" for a.jpg.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    record.strImportCopyPath = folder + "/" + GetFileName(source);
    ImageFileInfo info;
    GetImageInfo(&info, source, 0);
    record.nWidth = info.nWidth;
    record.nHeight = info.nHeight;
    return record;
}
