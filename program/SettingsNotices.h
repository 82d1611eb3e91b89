#pragma once
// What the program tells the user when it cannot keep its settings: an info
// folder that cannot be made or written into (before any window), and a
// settings file that takes no change (once, when the first change is lost);
// and when it cannot take its single-instance lock.
#include <string>

// The key texts of the notices (translated through the language tables).
extern const char* const kInfoFolderUnusableText;
extern const char* const kNoInstanceLockText;
extern const char* const kSettingsNotSavedText;

// Empty when the info folder can be written into; otherwise why not.
// dataFolder is the user's application-data folder as the system names it
// ("" when none), infoDir what the folder services gave.
std::string InfoFolderProblem(const std::string& expected, const std::string& infoDir);

// Writes the problem to stderr and shows it in a message box in the
// system's language (the chosen language is a setting of that folder).
void ReportUnusableInfoFolder(const std::string& programDir, const std::string& problem);
// The same for a single-instance lock that cannot be taken (no private
// runtime folder can be made).
void ReportNoInstanceLock(const std::string& programDir, const std::string& problem);

// From now on the first failed settings write is told once, on the UI thread.
void TellWhenSettingsCannotBeSaved();
