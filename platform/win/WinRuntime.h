#pragma once
// The per-user runtime folder that holds named pipes, mutex lock files and the
// single-instance socket: $XDG_RUNTIME_DIR/yelk-plimb/, else
// yelk-plimb-<uid>/ in the temp folder ($TMPDIR or /tmp), else, when that
// name is taken by someone else, yelk-plimb/ in the user's data folder.
// Created 0700; owner and mode are checked.
#include <string>

// The folder, ending in "/", or an empty string when no safe folder can be
// made (the reason is in GetLastError()).
std::string GetRuntimeFolder();

// Runtime-folder path of a pipe ("\\.\pipe\NAME" or plain "NAME") or of a
// named object ("NAME" -> "NAME" + suffix). Empty when the name is unusable
// (empty, or holding "/" or "..").
std::string RuntimePathForPipe(const std::string& pipeName);
std::string RuntimePathForObject(const std::string& name, const std::string& suffix);
