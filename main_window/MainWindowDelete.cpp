// Removing a file of the list: its record, its working files and, on
// request, the file itself to the trash. The row goes on the user-interface
// thread when message WM_FILE_DELETED arrives.
#include "core/FileListAccess.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "core/SavedEdits.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/win/WinFiles.h"

namespace {

// Working copies live in the program's temp folder; anything else a record
// names is the user's and is left alone.
bool IsWorkingCopy(const std::string& path) {
    const std::string& temp = WorkingFolders.m_strTempDir;
    return !temp.empty() && path.size() > temp.size() && path.compare(0, temp.size(), temp) == 0 &&
           path.find("..") == std::string::npos;
}

}  // namespace

bool MainWindow::RecycleFile(const std::string& path) { return MoveToRecycleBin(path) != FALSE; }

void MainWindow::EraseFileRecord(std::vector<ImageUnitCells>& list, int index) {
    if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
}

void MainWindow::DeleteImageFile(int index, bool recycle) {
    ImageUnitCells record;
    if (!CopyFileRecord(index, &record)) return;
    if (recycle && PathFileExists(record.strFilePath) && !RecycleFile(record.strFilePath))
        LOG_ERROR("Recycle File Failed---filename = %s", record.strFilePath.c_str());
    for (const std::string* path :
         {&record.strSourcePath, &record.strBasePath, &record.strImportCopyPath, &record.strSparePath})
        if (IsWorkingCopy(*path) && PathFileExists(*path) && !DeleteFile(path->c_str()))
            LOG_ERROR("Delete File Failed---filename = %s", path->c_str());
    ForgetSavedEdits(record);
    {
        std::lock_guard<std::recursive_mutex> hold(FileListLock());
        EraseFileRecord(g_vecFileList, index);
    }
    PostMessage(WM_FILE_DELETED, static_cast<WPARAM>(index), 0);
}
