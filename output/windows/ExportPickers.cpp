/*
 * Runs the dialogs of an export: the folder or save picker before it, the overwrite question once
 * the targets are known, and the message about files that were not written. Both pickers hold a
 * HookOff for their whole call, so the opening window's hook is off while the picker is up and
 * asked on again on every return path.
 */
#include "output/windows/ExportPickers.h"

#include "batch/BatchCutJobs.h"
#include "core/ProgramMessages.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "platform/base/FileReplace.h"

#include <filesystem>

namespace {

// The window that opened window: it owns the keyboard hook.
HWND HookOwner(HWND window) {
    HWND owner = ::GetWindowOwner(window);
    return owner ? owner : ::GetParent(window);
}

struct HookOff {
    explicit HookOff(HWND window) : owner(HookOwner(window)) {
        // Sent, not posted: the owner has handled the message before the picker opens. Switching
        // on again is posted, so closing a picker does not wait for the owner.
        if (owner) ::SendMessage(owner, WM_KEYHOOK_OFF, 0, 0);
    }
    ~HookOff() {
        if (owner) ::PostMessage(owner, WM_KEYHOOK_ON, 0, 0);
    }
    HWND owner;
};

}  // namespace

bool PickExportFolder(HWND window, std::string& folder) {
    HookOff off(window);
    return SelectStorageFolder(folder, window, 0) == 1;
}

bool PickExportFile(HWND window, const std::string& filter, std::string& path) {
    HookOff off(window);
    path.clear();
    return SelectFileToSave(path, filter, "", window) == kSaveChosen && !path.empty();
}

bool OverwriteDeclined(HWND window, const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        std::error_code ec;
        // With an error code the test does not throw; a path that cannot be examined counts as
        // absent and raises no question.
        if (!std::filesystem::exists(target, ec)) continue;
        return ShowMessageDialog(window, kOverwriteQuestion, "", MSG_ICON_QUESTION, 1, 0) != IDOK;
    }
    return false;
}

void TellNotExported(HWND window, const std::vector<std::string>& failed) {
    if (failed.empty()) return;
    ShowMessageDialog(window, FailedFilesText(failed, kNotExportedHeading), "", MSG_ICON_INFO);
}

void TellWriteFailed(HWND window, int error) {
    ShowMessageDialog(window, yp::base::IsNoRoomError(error) ? kDiskFullText : kWriteFailedText, "", MSG_ICON_INFO);
}
