#pragma once
// Known folders (XDG) and the program folder. Every folder ends in "/";
// an empty string means the folder cannot be told.
#include "platform/win/WinTypes.h"

#include <string>

// $XDG_DATA_HOME, else $HOME/.local/share.
std::string GetRoamingAppDataDir();
// XDG_DOCUMENTS_DIR from the environment, else from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else $HOME/Documents.
std::string GetDocumentsDir();
// The same for XDG_DESKTOP_DIR, default $HOME/Desktop.
std::string GetDesktopDir();
// $TMPDIR when it is an absolute path, else /tmp/.
std::string GetTempDir();
// Folder of /proc/self/exe; YP_PROGRAM_DIR overrides it (tests only).
std::string GetProgramDir();
// Full path of the running program (module null): the program folder + the
// executable's file name. Other modules: empty, ERROR_INVALID_PARAMETER.
std::string GetModuleFileName(HMODULE module = nullptr);
