#pragma once
// The TIFF export window: colour or grey, no compression, LZW, JPEG (colour
// only) or CCITT Group 4 (grey only), each choice offered by a pair of
// options, and one multi-page file or one file per picture. The multi-page
// file is written on a worker; single files in three thread-pool groups.
// Pages that could not be written are named by the window, which then
// closes with 2; a multi-page file that reached the 4 GiB limit keeps its
// pages and raises the size-limit flag.
#include "batch/BatchGroupRun.h"
#include "batch/BatchWindowBase.h"
#include "output/TiffWrite.h"

#include <atomic>

// One picture of a one-file-per-picture export.
struct TiffFileJob {
    std::string source;
    std::string target;
    int grey = 0;
    int compression = 5;
    bool written = false;
};

// Work item: the picture as the only page of its own file (written through
// a temporary file). 0 written, 1 not.
int ExportTiffSingleFile(void* job);

class CTiffWindow : public CBatchWindowBase {
public:
    // skinFile: "TiffDialog.xml".
    CTiffWindow(LPCTSTR skinFile, IBatchFileHost* host);
    // Waits for running groups before the records go.
    ~CTiffWindow() override;

    void Notify(TNotifyUI& msg) override;
    // 1 colour, 2 grey.
    int GetColorMode() const { return m_nColorMode; }
    // The TIFF code: 1 none, 4 CCITT Group 4, 5 LZW, 7 JPEG.
    int GetCompression() const { return m_nCompression; }
    bool IsMultiPage() const { return m_bMultiPage; }
    // Set when a multi-page export stopped at the size limit; read by the
    // launch after the window closed.
    bool IsOverSizeLimit() const { return m_bOverSizeLimit; }
    const std::vector<std::string>& GetNotExported() const { return m_notExported; }
    bool AreGroupsRunning() const { return m_groups.IsRunning(); }
    // Tests: the multi-page file's size limit.
    void SetSizeLimit(uint64_t limit) { m_nSizeLimit = limit; }

protected:
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool) override {}
    void OnRunEnded() override;

private:
    void OnWindowInit();
    void OnOptionClicked(const std::string& name);
    void SyncLayout(const std::string& name);
    void SelectPair(const char* name, bool select);
    void EnablePair(const char* name, bool enable);
    void EnableOptions(bool enable);
    void Start();
    void ExportMultiPage(const std::vector<CheckedFile>& files);
    void ExportPerFile(const std::vector<CheckedFile>& files);
    std::vector<COptionUI*> GroupOptions(const char* group);

    int m_nColorMode = 1;
    int m_nCompression = 5;
    bool m_bMultiPage = true;
    std::atomic<bool> m_bOverSizeLimit{false};
    uint64_t m_nSizeLimit = kClassicTiffLimit;
    int m_nTotal = 0;
    int m_nDone = 0;
    std::vector<std::string> m_notExported;
    std::vector<TiffFileJob> m_jobs;
    BatchGroupRun m_groups;
};
