#pragma once
// The file-system pickers (save a file, open pictures, choose the storage
// folder) and showing files and folders in the desktop's file manager.
#include "platform/dui/UIlib.h"

#include <string>
#include <vector>

// Return codes of SelectFileToSave.
inline constexpr int kSaveChosen = 0;
inline constexpr int kSaveCancelled = 1;
inline constexpr int kSaveNoMemory = 2;  // kept for the callers; never returned here
inline constexpr int kSaveFolderUnusable = 3;

// filter: the class library's "desc|patterns|...||" form. The chosen path
// goes to path (also when its folder is not writable: then the message is
// shown once and 3 returned).
int SelectFileToSave(std::string& path, const std::string& filter, const std::string& title, HWND parent);
// Multi-select open dialog for pictures (plainJpeg: "*.jpg" only, else the
// import filter). Confirmed: the list is replaced by at most 2,000 chosen
// paths; 1 when it is not empty, else 0. Cancelled: 1, the list untouched.
// The user is told how many were left out.
int OpenImageFileFromFolder(std::vector<std::string>& paths, int plainJpeg, HWND owner);
inline constexpr const char* kFilesLeftOutText = "一次最多添加2000个文件，其余%d个文件未添加。";
// The storage-folder picker, starting at the remembered folder: an
// unwritable or missing folder gets its message and the picker again, a
// file-system root (or mount point) its question (OK: the picker again).
// 1 with the folder (no trailing "/") in folder and remembered; 0 otherwise.
// purpose 2: a folder to import from.
int SelectStorageFolder(std::string& folder, HWND owner, int purpose);
// The file manager with the file selected (its folder when no file manager
// answers on the session bus, OpenFolder of BrowserOpen.h).
void ShowInExplorer(HWND owner, const std::string& path);

// True for "/" and for a mount point (a folder on another device than its
// parent): the storage folder may not be one.
bool IsFileSystemRoot(const std::string& folder);
