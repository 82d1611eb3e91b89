#pragma once
// Batch renaming by copying: every checked picture is copied into a chosen
// folder as prefix + number + its own extension; the sources stay as they
// are. The numbers start at a typed value, step by a typed increment and
// are padded with zeros to a typed digit count. A worker copies while a
// progress bar advances; the window closes with 1 when every picture was
// copied, otherwise it names those that were not and closes with 3.
#include "batch/BatchWindowBase.h"

#include <atomic>
#include <string>
#include <vector>

// Copies the last batch completed (the rename window's count).
extern std::atomic<long long> g_llBatchDoneCount;

// The settings read from the four fields, with the texts written back where
// a field held something unusable: digits 0..15 (else "5"), start a text of
// 1..8 characters (else "1"), step non-zero (else "1").
struct RenameSettings {
    std::string prefix;
    int digits = 5;
    long long start = 1;
    long long step = 1;
};
struct RenameFields {
    std::string name, digit, start, step;
};
RenameSettings ReadRenameSettings(RenameFields& fields);
// The decimal number padded with zeros to digits; negative numbers are
// never padded.
std::string RenameNumberText(long long n, int digits);
// The text from the last "." of the file name on ("" without one).
std::string RenameExtension(const std::string& path);
// Empty when the prefix is usable, else the message key: longer than 40
// characters or ending in a space or digit, or holding "/".
std::string CheckRenamePrefix(const std::string& prefix);
// "scan008.jpg , scan009.jpg...": the first two names the copy writes.
std::string BuildRenameExample(const RenameSettings& s, const std::string& firstExtension);
// The targets of the files in order: folder + "/" + prefix + number + extension.
std::vector<std::string> BuildRenameTargets(const std::string& folder, const RenameSettings& s,
                                            const std::vector<std::string>& files);

inline constexpr const char* kPrefixRuleText = "前缀最长40个字符，可以为空，不能以数字或空格结尾！";
inline constexpr const char* kPrefixSlashText = "前缀不能包含“/”！";
inline constexpr const char* kNotCopiedHeading = "未能复制的文件：%d";

class CRenameWindow : public CBatchWindowBase {
public:
    // skinFile: "RenameDialog.xml".
    CRenameWindow(LPCTSTR skinFile, IBatchFileHost* host);

    void Notify(TNotifyUI& msg) override;
    const std::string& GetOutputFolder() const { return m_strOutputFolder; }
    // Pictures copied by the run (the launch's count).
    long long GetDoneCount() const { return m_llDone.load(); }
    const std::vector<std::string>& GetNotCopied() const { return m_notCopied; }

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIRenameDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool) override {}
    void OnRunEnded() override;

private:
    RenameSettings ReadFields();
    void ShowExample();
    void Start();

    std::vector<std::string> m_files;
    std::string m_strOutputFolder;
    std::atomic<long long> m_llDone{0};
    std::vector<std::string> m_notCopied;
    bool m_bUpdating = false;
};
