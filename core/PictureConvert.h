#pragma once
// Picture conversion between formats, thumbnail files and the open test of
// the file list. Paths are UTF-8.
#include <string>

struct ThumbnailSize {
    int cx = 0;
    int cy = 0;
};

// 0 when the file opens for reading, otherwise the file-error cause code:
// 2 not found, 3 bad path, 5 access denied, 1 any other failure.
int CheckFileCanOpen(const std::string& path);

// Reads the source in colour and writes it in the format of the target's
// extension; a level other than 0 is the PNG compression level (strategy
// default). An unreadable source or a failed write leaves no target file and
// an existing target unchanged. Returns 0 whatever happened.
int ConvertImageFile(const std::string& source, const std::string& target, int level);
// The same with its result: true when the target was written; otherwise
// false with the reason in *why (the source unreadable, the write failed).
bool ConvertImageFileReporting(const std::string& source, const std::string& target, int level, std::string* why);

// The image library's thumbnail: at most 75 x 105 pixels (aspect kept, area
// interpolation; smaller pictures at their own size), replaced whole; its
// size, 50 x 50 when the picture cannot be read or written. The file lists
// call MakeThumbnailFile (core/ui/ShellThumbnail.h), which tries the
// thumbnail bitmap first.
ThumbnailSize MakeLibraryThumbnailFile(const std::string& picture, const std::string& thumbnail);
