#pragma once
// What the export windows share around their pickers and their end: the
// keyboard hook of the window that opened them switched off while a picker
// is up, the overwrite question, and the message naming the files that
// were not written.
#include "platform/dui/UIlib.h"

#include <string>
#include <vector>

// Close code of an export that did not write every file (the window told
// the user itself; the main window adds nothing).
inline constexpr UINT kExportIncomplete = 3;
inline constexpr const char* kOverwriteQuestion = "该文件夹下存在同名文件，是否覆盖？";
inline constexpr const char* kNotExportedHeading = "未能导出的文件：%d";
inline constexpr const char* kNothingLeftText = "选中的图片已不存在！";
inline constexpr const char* kDiskFullText = "磁盘空间不足，文件未能写入！";
inline constexpr const char* kWriteFailedText = "文件未能写入！";

// The folder picker over window with the owner's hook off meanwhile; true
// with the folder chosen.
bool PickExportFolder(HWND window, std::string& folder);
// The save picker (filter "desc|pattern||"); true with the path chosen. The
// picker itself asks before it names an existing file.
bool PickExportFile(HWND window, const std::string& filter, std::string& path);
// For the files an export into a chosen folder will write: true when one of
// targets exists and the user declined to replace it (the question is asked
// once); false when none exists or the answer was yes.
bool OverwriteDeclined(HWND window, const std::vector<std::string>& targets);
// Names the failed files (count and the first names) in a message box.
void TellNotExported(HWND window, const std::vector<std::string>& failed);
// Says that the output file could not be written: the disk is full (the
// errno of a full disk, a quota or a file-size limit) or another error.
void TellWriteFailed(HWND window, int error);
