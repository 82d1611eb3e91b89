/*
 * Copies the checked pictures into a chosen folder under numbered names. The four text fields are
 * turned into settings, and bad texts are corrected on screen; the same settings feed the live
 * example, the list of targets checked before the run and the names the worker builds. Start goes
 * from the prefix check through the folder picker and the overlap and overwrite checks before a
 * worker begins. The worker keeps to its own copies of the settings and reports by posted
 * messages, and the window thread moves the bar. When the run ends, the files that failed decide
 * the closing code.
 */
#include "output/windows/RenameWindow.h"

#include "batch/BatchCutJobs.h"
#include "core/LogWriter.h"
#include "core/QueueWork.h"
#include "core/TextConvert.h"
#include "core/ui/MsgDialog.h"
#include "output/windows/ExportPickers.h"
#include "platform/base/FileReplace.h"

#include <cstring>
#include <filesystem>
#include <set>

// Atomic because the worker counts it up while other threads may read it. It lives outside the
// window, so the last count can still be read after the window is gone.
std::atomic<long long> g_llBatchDoneCount{0};

namespace {

constexpr const char* kSameFolderText = "存储位置不允许与当前文件相同！";
constexpr std::size_t kMaxPrefixChars = 40;

}  // namespace

// Corrects the texts in f as well as returning numbers, so the caller can put the corrected texts
// back on screen. The prefix is passed on unchecked; CheckRenamePrefix judges it later.
RenameSettings ReadRenameSettings(RenameFields& f) {
    RenameSettings s;
    s.prefix = f.name;
    const int digits = LeadingNumber(f.digit);
    if (f.digit.empty() || digits < 0 || digits > 15) {
        f.digit = "5";
        s.digits = 5;
    } else {
        s.digits = digits;
    }
    // The length is counted in characters, not in UTF-8 bytes.
    if (f.start.empty() || Utf8ToUtf32Text(f.start).size() > 8) {
        f.start = "1";
        s.start = 1;
    } else {
        s.start = LeadingNumber(f.start);
    }
    s.step = LeadingNumber(f.step);
    // A step of 0 would give every copy the same number. The next line also tidies a text that
    // yields 1 but is written differently, such as "01".
    if (s.step == 0) s.step = 1;
    if (s.step == 1 && f.step != "1") f.step = "1";
    return s;
}

// With digits 3, 8 becomes "008" while 1234 stays "1234": digits is a minimum width and nothing is
// cut off. The length test comes first and keeps the unsigned subtraction from wrapping round.
std::string RenameNumberText(long long n, int digits) {
    std::string text = std::to_string(n);
    if (n >= 0 && static_cast<int>(text.size()) < digits)
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

// The folder part is dropped first, so a dot in "a.b/scan" does not count. The dot belongs to the
// result: "x.tar.gz" gives ".gz". Unlike path::extension, a name such as ".jpg" is returned whole.
std::string RenameExtension(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// The slash is tested first because it has a message of its own. A digit at the end would run into
// the number: "scan1" followed by 5 would read as 15. An empty prefix passes, and the empty test
// also guards back().
std::string CheckRenamePrefix(const std::string& prefix) {
    if (prefix.find('/') != std::string::npos) return kPrefixSlashText;
    const std::u32string chars = Utf8ToUtf32Text(prefix);
    if (chars.size() > kMaxPrefixChars) return kPrefixRuleText;
    if (!chars.empty() && (chars.back() == U' ' || (chars.back() >= U'0' && chars.back() <= U'9')))
        return kPrefixRuleText;
    return "";
}

std::string BuildRenameExample(const RenameSettings& s, const std::string& firstExtension) {
    // Stands in when no picture is listed or the first one has no extension.
    const std::string ext = firstExtension.empty() ? ".jpg" : firstExtension;
    return s.prefix + RenameNumberText(s.start, s.digits) + ext + " , " + s.prefix +
           RenameNumberText(s.start + s.step, s.digits) + ext + "...";
}

std::vector<std::string> BuildRenameTargets(const std::string& folder, const RenameSettings& s,
                                            const std::vector<std::string>& files) {
    std::vector<std::string> targets;
    long long n = s.start;
    for (const std::string& file : files) {
        targets.push_back(folder + "/" + s.prefix + RenameNumberText(n, s.digits) + RenameExtension(file));
        n += s.step;
    }
    return targets;
}

CRenameWindow::CRenameWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {}

LPCTSTR CRenameWindow::GetWindowClassName() const { return "UIRenameDialog"; }

void CRenameWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        FindSkinControl(m_pm, "Rename_ProgressCtrl");
        FindSkinControl(m_pm, "Rename_pic_lable");
        m_strOutputFolder.clear();
        m_files.clear();
        // The list is taken once, when the window opens; the example and the run both work from
        // this copy.
        for (const CheckedFile& f : CheckedJpegs()) m_files.push_back(f.path);
        ShowExample();
    } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
        ShowExample();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::string& name = msg.pSender->GetName();
        if (name == "RenameCheckButton") {
            Start();
        } else if (name == "closebtn") {
            Close(IDCANCEL);
        }
    }
}

RenameSettings CRenameWindow::ReadFields() {
    const char* names[] = {"Rename_Name", "Rename_Digit", "Rename_Start", "Rename_Step"};
    CControlUI* controls[4];
    RenameFields fields;
    std::string* texts[] = {&fields.name, &fields.digit, &fields.start, &fields.step};
    for (int i = 0; i < 4; ++i) {
        controls[i] = m_pm.FindControl(names[i]);
        *texts[i] = controls[i] ? controls[i]->GetText() : "";
    }
    const RenameSettings settings = ReadRenameSettings(fields);
    m_bUpdating = true;
    // Starts at 1 because the prefix text is never corrected. Texts that are already right are
    // left alone. While m_bUpdating is set, ShowExample returns at once, so a text-changed
    // notification raised by SetText cannot lead back into this method.
    for (int i = 1; i < 4; ++i)
        if (controls[i] && controls[i]->GetText() != *texts[i]) controls[i]->SetText(texts[i]->c_str());
    m_bUpdating = false;
    return settings;
}

void CRenameWindow::ShowExample() {
    if (m_bUpdating) return;
    const RenameSettings s = ReadFields();
    if (CControlUI* label = Control("Rename_pic_lable"))
        label->SetText(BuildRenameExample(s, m_files.empty() ? "" : RenameExtension(m_files.front())).c_str());
}

// The checks run from cheap to costly, and nothing is written before the last one has passed. A
// refusal leaves the window open for another try, whereas a cancelled picker closes it.
void CRenameWindow::Start() {
    if (IsWorkerRunning()) return;
    const RenameSettings s = ReadFields();
    const std::string refused = CheckRenamePrefix(s.prefix);
    if (!refused.empty()) {
        ShowMessageDialog(m_hWnd, refused, "", MSG_ICON_INFO);
        if (CControlUI* name = Control("Rename_Name")) name->SetFocus();
        return;
    }
    if (m_files.empty()) {
        ShowNothingChecked();
        return;
    }
    std::string folder;
    if (!PickExportFolder(m_hWnd, folder)) {
        Close(IDCANCEL);
        return;
    }
    m_strOutputFolder = folder;
    const std::vector<std::string> targets = BuildRenameTargets(folder, s, m_files);
    // A target that is one of the pictures would be overwritten before its own copy.
    std::set<std::filesystem::path> sources;
    // weakly_canonical resolves links and dots and also accepts paths that do not exist yet, as
    // new targets do not. Sources and targets must both go through it to be comparable.
    for (const std::string& f : m_files) sources.insert(std::filesystem::weakly_canonical(f));
    // The first picture's own folder is refused outright, even if no name would clash. Pictures
    // from other folders are caught by target: with /a/x.jpg and /b/1.jpg copied to /b as "1" and
    // "2", the target /b/1.jpg is itself a source.
    bool overlaps = std::filesystem::path(m_files.front()).parent_path().string() == folder;
    for (const std::string& t : targets) overlaps = overlaps || sources.count(std::filesystem::weakly_canonical(t));
    if (overlaps) {
        ShowMessageDialog(m_hWnd, kSameFolderText, "", MSG_ICON_QUESTION, 1, 0);
        return;
    }
    if (OverwriteDeclined(m_hWnd, targets)) return;

    EnableControl("RenameCheckButton", false);
    if (CControlUI* bar = Control("Rename_ProgressCtrl")) bar->SetVisible(true);
    // Both counts are cleared before the worker starts, since it adds to them from its own thread.
    m_llDone = 0;
    g_llBatchDoneCount = 0;
    StartWorker(
        [this, files = m_files, folder, s, window = m_hWnd] {
            std::vector<std::string> failed;
            const auto total = static_cast<LPARAM>(files.size());
            ::PostMessage(window, WM_BATCH_PROGRESS, 0, total);
            long long n = s.start;
            // The stop flag is looked at between files, so a copy already under way is finished
            // first.
            for (std::size_t j = 0; j < files.size() && !m_bStop.load(); ++j) {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(files[j], ec)) {
                    g_LogWriter.Error("[%s--%d]File [%s] is invalid path", "CRenameWindow::BatchRenameThread", __LINE__,
                                      files[j].c_str());
                    failed.push_back(files[j]);
                    continue;
                }
                const std::string target =
                    folder + "/" + s.prefix + RenameNumberText(n, s.digits) + RenameExtension(files[j]);
                // A file skipped above takes no number: with start 1, step 1 and the second of
                // three files gone, the copies get 1 and 2. A copy that fails below has already
                // used up its number.
                n += s.step;
                // A new name needs no flush; a replaced file gets it.
                if (yp::base::CopyFileAtomically(files[j], target, true, false)) {
                    ++m_llDone;
                    ++g_llBatchDoneCount;
                } else {
                    g_LogWriter.Error("[%s--%d]Copy [%s] to [%s] failed: %s", "CRenameWindow::BatchRenameThread",
                                      __LINE__, files[j].c_str(), target.c_str(), std::strerror(errno));
                    failed.push_back(files[j]);
                }
                ::PostMessage(window, WM_BATCH_PROGRESS, static_cast<WPARAM>(j + 1), total);
            }
            return failed;
        },
        true);
}

LRESULT CRenameWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_BATCH_PROGRESS) {
        if (auto* bar = static_cast<CProgressUI*>(m_pm.FindControl("Rename_ProgressCtrl"))) {
            // The cast checks nothing at run time, so the control is asked whether it really is a
            // progress bar before its values are set.
            if (bar->GetInterface("Progress")) {
                // wParam is the number of files handled and lParam the total; the maximum is kept
                // at 1 or more so that the bar has a range.
                bar->SetMaxValue(static_cast<int>(std::max<LPARAM>(lParam, 1)));
                bar->SetValue(static_cast<int>(wParam));
            }
        }
        ::UpdateWindow(m_hWnd);
        return 0;
    }
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CRenameWindow::OnRunEnded() {
    m_notCopied = std::move(m_failed);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_failed.clear();
    // The code is set before the message is shown: IDOK (1) if nothing failed, else
    // kExportIncomplete.
    m_nRunDoneCode = m_notCopied.empty() ? IDOK : kExportIncomplete;
    if (!m_notCopied.empty())
        ShowMessageDialog(m_hWnd, FailedFilesText(m_notCopied, kNotCopiedHeading), "", MSG_ICON_INFO);
}
