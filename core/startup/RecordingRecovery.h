#pragma once
// Recordings that a killed program left half-finished in the storage folder
// ("NAME.mp4.part", the recorder's fragmented MP4), recovered at the next
// start on the splash's thread and listed by the main window.
#include <string>
#include <vector>

// Each leftover in folder becomes its recording under NAME (the next free
// "NAME(n)" when NAME is taken), or is removed when it holds no frame.
// Only files of the recorder's naming (a time stamp before ".mp4.part") that
// hold a fragmented MP4, or nothing at all, are touched. Returns the
// recordings made, which TakeRecoveredRecordings hands out once.
std::vector<std::string> RecoverRecordings(const std::string& folder);
std::vector<std::string> TakeRecoveredRecordings();
