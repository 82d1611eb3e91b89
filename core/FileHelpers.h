#pragma once
// File and folder chores: removing and re-creating folders, the working
// sub-folders of the temp folder, writability tests, path parts.
#include <string>

// Removes the folder with everything below it, going on past entries that
// cannot be deleted. True when the folder is gone (or never existed); false,
// logged, when something stayed.
bool DeleteFolderTree(const std::string& folder);
// Empties the six working sub-folders and creates them again. Folders that
// are not inside the program's own temp folder are left alone (and logged).
void ResetWorkingFolders();
// True when the folder exists afterwards (one level is created).
bool __mkdir(const std::string& folder);
// True when a file can be written in the folder of testFile. A file of that
// name that already exists is never touched.
bool IsPathWritable(const std::string& testFile);
// True when the folder holds a file whose extension after the first "." is
// exactly "jpg" or "jpeg".
bool FolderHasJpegFiles(const std::string& folder);
// The text after the last "/" (the whole path when it has none).
std::string GetFileNamePart(const std::string& path);
