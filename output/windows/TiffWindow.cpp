/*
 * Turns clicks on paired options into a colour mode, a compression code and a layout, then writes
 * the checked pictures as pages of one TIFF file or as one file each. Notify routes the clicks,
 * and Start locks the options and passes the pictures to one of two exporters, which ask for the
 * target and unlock the options if the user backs out. The multi-page worker runs on copies of the
 * settings and returns the pictures it could not write. The single-file groups work on pointers
 * into m_jobs, which must therefore stay unchanged until they have finished.
 */
#include "output/windows/TiffWindow.h"

#include "batch/BatchCutJobs.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/PublicData.h"
#include "output/OutputNames.h"
#include "output/windows/ExportPickers.h"

#include <filesystem>

namespace {

// The option pairs: the first name and the same followed by "_".
constexpr const char* kColorPairs[] = {"TiffColor", "TiffGray"};
constexpr const char* kCompressionPairs[] = {"CompressNone", "CompressLZW", "CompressJPEG", "CompressG4"};
// Runs parallel to kCompressionPairs: "CompressJPEG" at index 2 has code 7. Both arrays need the
// same order and length, and the loop in OnOptionClicked counts to 4.
constexpr int kCompressionCodes[] = {1, 5, 7, 4};
constexpr const char* kTiffFilter = "tiff(*.tif)|*.tif||";

// The pair name of an option's name ("TiffColor_" -> "TiffColor"); "" for
// other names.
std::string PairOf(const std::string& name, const char* const* pairs, std::size_t count) {
    // Whole names are compared, so a longer name that merely begins like a pair is not taken for
    // it.
    for (std::size_t i = 0; i < count; ++i)
        if (name == pairs[i] || name == std::string(pairs[i]) + "_") return pairs[i];
    return "";
}

float PictureDpi(const std::string& path) {
    ImageFileInfo info;
    GetImageInfo(&info, path, 1);
    return static_cast<float>(info.nDpi > 0 ? info.nDpi : kDefaultJpegDpi);
}

}  // namespace

// Runs on a pool thread and changes nothing in the window, only its own job. The outcome is
// returned and also kept in job->written, from which the window later collects the pictures that
// failed.
int ExportTiffSingleFile(void* item) {
    auto* job = static_cast<TiffFileJob*>(item);
    if (!job) return 1;
    TiffOutputFile out;
    if (!out.Open(job->target)) {
        g_LogWriter.Error("[%s--%d]TIFFOpenW error: %s", "TiffWindow", __LINE__, job->target.c_str());
        return 1;
    }
    const int result = WriteTiffPage(out.Tif(), job->source, 0, job->grey, job->compression, PictureDpi(job->source));
    if (result != kTiffPageWritten) {
        g_LogWriter.Error("[%s--%d]Export TIFF File Error %d: %s", "TiffWindow", __LINE__, result, job->source.c_str());
        // Gives the output up, so that a failed page does not end up under the target's name.
        out.Abort();
        return 1;
    }
    // The commit can fail as well, so the job counts as written only by its result and not by that
    // of the page.
    job->written = out.Commit();
    return job->written ? 0 : 1;
}

CTiffWindow::CTiffWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {}

// The groups hold pointers into m_jobs and callbacks that use this object. Waiting in the
// destructor's body ends them before the members are destroyed.
CTiffWindow::~CTiffWindow() { m_groups.WaitAndFree(); }

LRESULT CTiffWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Swallowed here and not passed to the base class, so the window stays open until the groups
    // are done.
    if (uMsg == WM_CLOSE && m_groups.IsRunning()) return 0;  // the groups use the jobs
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CTiffWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    } else {
        // Both calls get any other control's name; each ignores names that are not among its own
        // options.
        OnOptionClicked(name);
        SyncLayout(name);
    }
}

// Returns the group's options in the group's own order, which SyncLayout relies on to match two
// groups by index. Members that are not options are left out, and an unknown group gives an empty
// list.
std::vector<COptionUI*> CTiffWindow::GroupOptions(const char* group) {
    std::vector<COptionUI*> options;
    if (CDuiPtrArray* members = m_pm.GetOptionGroup(group))
        for (int i = 0; i < members->GetSize(); ++i)
            if (auto* o = static_cast<COptionUI*>(static_cast<CControlUI*>(members->GetAt(i))->GetInterface("Option")))
                options.push_back(o);
    return options;
}

void CTiffWindow::SelectPair(const char* name, bool select) {
    for (const std::string& n : {std::string(name), std::string(name) + "_"})
        SelectOption(n.c_str(), select, SelectNotice::Silent);
}

void CTiffWindow::EnablePair(const char* name, bool enable) {
    EnableControl(name, enable);
    EnableControl((std::string(name) + "_").c_str(), enable);
}

void CTiffWindow::OnWindowInit() {
    // Uses the initial members, colour mode 1 and compression 5, so JPEG is offered and Group 4 is
    // not. LZW is then selected to match code 5, without raising an event.
    EnableOptions(true);
    if (auto* lzw = static_cast<COptionUI*>(m_pm.FindControl("CompressLZW")))
        if (lzw->GetInterface("Option")) lzw->Selected(true, false);
    auto selected = [this](const char* name) {
        auto* o = static_cast<COptionUI*>(m_pm.FindControl(name));
        return o && o->GetInterface("Option") && o->IsSelected();
    };
    if (selected("TiffColor") || selected("TiffColor_")) {
        EnablePair("CompressG4", false);
        EnablePair("CompressJPEG", true);
    } else if (selected("TiffGray") || selected("TiffGray_")) {
        EnablePair("CompressG4", true);
        EnablePair("CompressJPEG", false);
    }
    // The layout the skin preselects.
    const std::vector<COptionUI*> layers = GroupOptions("OP_layer");
    // If the skin selects none of the layers, m_bMultiPage keeps its initial value.
    for (COptionUI* o : layers)
        if (o->IsSelected()) m_bMultiPage = o->GetName() == "multilayer";
}

void CTiffWindow::OnOptionClicked(const std::string& name) {
    // Either name of a pair leads to the same choice: "TiffGray_" becomes "TiffGray", both its
    // options are selected, the mode becomes 2, Group 4 is offered and JPEG is withdrawn.
    const std::string color = PairOf(name, kColorPairs, 2);
    if (!color.empty()) {
        const bool grey = color == "TiffGray";
        SelectPair("TiffColor", !grey);
        SelectPair("TiffGray", grey);
        EnablePair("CompressG4", grey);
        EnablePair("CompressJPEG", !grey);
        m_nColorMode = grey ? 2 : 1;
        return;
    }
    const std::string compression = PairOf(name, kCompressionPairs, 4);
    if (compression.empty()) return;
    // Goes through all four pairs even after a match, because the other three have to be
    // deselected.
    for (std::size_t i = 0; i < 4; ++i) {
        const bool chosen = compression == kCompressionPairs[i];
        SelectPair(kCompressionPairs[i], chosen);
        if (chosen) m_nCompression = kCompressionCodes[i];
    }
    // The reverse lock: Group 4 (4) switches colour off and JPEG (7) switches grey off. To get
    // from Group 4 back to colour, the user first has to pick another compression.
    EnablePair("TiffColor", m_nCompression != 4);
    EnablePair("TiffGray", m_nCompression != 7);
}

// The layout is offered by two groups, and the name of an image option contains that of its layer
// option. A click on "singlelayerImage" finds "singlelayer" within it, selects that option and
// sets m_bMultiPage to false. A click on a layer option searches the other way round.
void CTiffWindow::SyncLayout(const std::string& name) {
    const std::vector<COptionUI*> layers = GroupOptions("OP_layer");
    const std::vector<COptionUI*> images = GroupOptions("OP_layerImage");
    std::string chosen;
    for (std::size_t j = 0; j < images.size() && j < layers.size(); ++j) {
        if (images[j]->GetName() == name) {
            for (COptionUI* layer : layers) {
                if (name.find(layer->GetName()) != std::string::npos) {
                    layer->Selected(true, false);
                    chosen = layer->GetName();
                    break;
                }
            }
            break;
        }
        if (layers[j]->GetName() == name) {
            for (std::size_t k = 0; k < images.size(); ++k) {
                if (images[k]->GetName().find(name) != std::string::npos) {
                    images[k]->Selected(true, false);
                    // The index of the image option is used for the layer option as well, so the
                    // skin has to list both groups in the same order.
                    if (k < layers.size()) chosen = layers[k]->GetName();
                    break;
                }
            }
            break;
        }
    }
    // Empty after a click on anything outside the two groups; the layout then stays as it is.
    if (!chosen.empty()) m_bMultiPage = chosen == "multilayer";
}

void CTiffWindow::EnableOptions(bool enable) {
    // The pairs are switched as a whole first and the exceptions applied afterwards; the other way
    // round, these loops would bring back the pairs that do not fit. With grey and Group 4, colour
    // and JPEG end up disabled.
    for (const char* pair : kColorPairs) EnablePair(pair, enable);
    for (const char* pair : kCompressionPairs) EnablePair(pair, enable);
    if (enable) {
        // The pairs that do not fit the other choice stay off.
        EnablePair("CompressG4", m_nColorMode == 2);
        EnablePair("CompressJPEG", m_nColorMode == 1);
        EnablePair("TiffColor", m_nCompression != 4);
        EnablePair("TiffGray", m_nCompression != 7);
    }
    EnableControl("ScanCheckButton", enable);
    EnableControl("closebtn", enable);
    for (const char* group : {"OP_layer", "OP_layerImage"})
        for (COptionUI* o : GroupOptions(group)) o->SetEnabled(enable);
    ShowProgressControls(!enable);
}

void CTiffWindow::Start() {
    // A second run must not begin beside either kind of export: ExportPerFile would clear the jobs
    // that the groups still point to.
    if (IsWorkerRunning() || m_groups.HasStarted()) return;
    std::vector<CheckedFile> files = CheckedJpegs();
    m_nTotal = static_cast<int>(files.size());
    m_nDone = 0;
    if (files.empty()) {
        ShowNothingChecked();
        return;
    }
    // Locked before the target is asked for, so each early return in the two exporters has to
    // unlock the options again.
    EnableOptions(false);
    if (CControlUI* status = Control("Status")) status->SetText("");
    ShowProgress(0, m_nTotal);
    if (m_bMultiPage)
        ExportMultiPage(files);
    else
        ExportPerFile(files);
}

void CTiffWindow::ExportMultiPage(const std::vector<CheckedFile>& files) {
    std::string path;
    if (!PickExportFile(m_hWnd, kTiffFilter, path)) {
        EnableOptions(true);
        return;
    }
    std::vector<std::string> pictures;
    for (const CheckedFile& f : files) pictures.push_back(f.path);
    // The page writer takes 0 for colour and 1 for grey, one less than the window's mode. This and
    // the next values are copied so that the worker does not read the members.
    const int grey = m_nColorMode - 1;
    const int compression = m_nCompression;
    const uint64_t limit = m_nSizeLimit;
    const HWND window = m_hWnd;
    m_nRunDoneCode = 0;
    // The worker returns the pictures that are missing from the result: the whole list when no
    // file was produced, otherwise only those that were skipped.
    StartWorker(
        [this, pictures = std::move(pictures), path, grey, compression, limit, window] {
            std::vector<std::string> failed;
            TiffOutputFile out;
            if (!out.Open(path, limit)) {
                g_LogWriter.Error("[%s--%d]TIFFOpenW error", "TiffWindow", __LINE__);
                return pictures;
            }
            const int total = static_cast<int>(pictures.size());
            for (int i = 0; i < total; ++i) {
                // The stop flag is looked at once per picture, so a page already being written is
                // finished first.
                if (m_bStop) {
                    out.Abort();
                    return failed;
                }
                const std::string& picture = pictures[static_cast<std::size_t>(i)];
                const int result = WriteTiffPage(out.Tif(), picture, i, grey, compression, PictureDpi(picture));
                if (result == kTiffSizeExceeded) {
                    g_LogWriter.Error("[%s--%d]Export TIFF File Error:ERROR_TIFF_EXPORT_SIZE_EXCEED_4GB", "TiffWindow",
                                      __LINE__);
                    // Leaves the loop but not the function: the pages before this one are still
                    // committed below. The pictures that were not reached are not put in failed;
                    // the flag stands for them.
                    m_bOverSizeLimit = true;
                    break;
                }
                if (result == kTiffWriteFailed) {
                    // No file rather than one with a page cut short.
                    g_LogWriter.Error("[%s--%d]Export TIFF File Error %d: %s", "TiffWindow", __LINE__, result,
                                      picture.c_str());
                    out.Abort();
                    return pictures;
                }
                // Any other failure costs only this picture. If the second of three cannot be
                // used, the file gets two pages and one name is reported.
                if (result != kTiffPageWritten) {
                    g_LogWriter.Error("[%s--%d]Export TIFF File Error %d: %s", "TiffWindow", __LINE__, result,
                                      picture.c_str());
                    failed.push_back(picture);
                }
                ::PostMessage(window, WM_BATCH_PROGRESS, static_cast<WPARAM>(i + 1), static_cast<LPARAM>(total));
            }
            // At the size limit only the pages written whole are kept.
            if (!(m_bOverSizeLimit ? out.CommitWholePages() : out.Commit())) {
                g_LogWriter.Error("[%s--%d]TIFF file not written: %s %s", "TiffWindow", __LINE__, path.c_str(),
                                  out.LastLibraryError().c_str());
                return pictures;
            }
            return failed;
        },
        false);
}

void CTiffWindow::ExportPerFile(const std::vector<CheckedFile>& files) {
    std::string folder;
    if (!PickExportFolder(m_hWnd, folder)) {
        EnableOptions(true);
        return;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
    // Keeps the names of one run apart, so that two pictures with the same title from different
    // folders do not share a target.
    UniqueOutputNames names(folder);
    m_jobs.clear();
    std::vector<std::string> targets;
    for (const CheckedFile& f : files) {
        TiffFileJob job;
        job.source = f.path;
        job.target = names.Next(CPublicData::GetFileTitle(f.path), ".tif");
        job.grey = m_nColorMode - 1;
        job.compression = m_nCompression;
        targets.push_back(job.target);
        m_jobs.push_back(std::move(job));
    }
    // Asked once for all targets, before any of them is written.
    if (OverwriteDeclined(m_hWnd, targets)) {
        EnableOptions(true);
        return;
    }
    std::vector<void*> items;
    // The addresses are taken only now that m_jobs is complete, since adding to the vector can
    // move its elements.
    for (TiffFileJob& job : m_jobs) items.push_back(&job);
    m_groups.Start(
        std::move(items), &ExportTiffSingleFile, 3, [this](void*) { ShowProgress(++m_nDone, m_nTotal); },
        [this] {
            // Collected from the jobs once the groups are done, so the threads need no shared
            // list.
            m_notExported.clear();
            for (const TiffFileJob& job : m_jobs)
                if (!job.written) m_notExported.push_back(job.source);
            TellNotExported(m_hWnd, m_notExported);
            Close(m_notExported.empty() ? IDOK : IDCANCEL);
        });
}

void CTiffWindow::OnRunEnded() {
    m_notExported = std::move(m_failed);
    // A vector that was moved from holds no defined content, so it is emptied explicitly.
    m_failed.clear();
    TellNotExported(m_hWnd, m_notExported);
    // A multi-page export closes with 0; one that could not write every
    // page was told here and closes with 2 (the size limit has its own
    // message after the close).
    m_nRunDoneCode = m_notExported.empty() || m_bOverSizeLimit ? 0 : IDCANCEL;
}
