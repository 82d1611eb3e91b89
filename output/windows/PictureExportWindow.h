#pragma once
// The PNG and BMP export windows: the start button asks for a folder and
// converts every checked JPEG picture into it on a worker, named after its
// source ("title.png" / "title.bmp"; a title met again gets "title(n)"),
// a few files at a time, with a progress bar. The window closes with 1 when every file was
// written; otherwise it names the files that were not and closes with 3.
#include "batch/BatchWindowBase.h"

// Reads source (a JPEG) in colour and writes it whole in the format of
// target's extension; level: PNG compression level (0 for other formats).
// False with the reason in *why; an existing target stays as it was then.
bool ExportPicture(const std::string& source, const std::string& target, int level, std::string* why);

class CPictureExportWindow : public CBatchWindowBase {
public:
    // extension with its dot; level: PNG compression level (0 for others).
    CPictureExportWindow(LPCTSTR skinFile, IBatchFileHost* host, LPCTSTR className, std::string extension, int level);

    void Notify(TNotifyUI& msg) override;
    const std::string& GetOutputFolder() const { return m_strOutputFolder; }
    // The targets of the run, one per checked file, in list order.
    const std::vector<std::string>& GetTargets() const { return m_targets; }
    const std::vector<std::string>& GetNotExported() const { return m_notExported; }

protected:
    LPCTSTR GetWindowClassName() const override { return m_strClassName.c_str(); }
    void OnPositionChanged(bool) override {}
    void OnRunEnded() override;

private:
    void SetControlsEnabled(bool enable);
    void Start();
    // The run on the worker: the files that could not be written.
    std::vector<std::string> ConvertFiles(const std::vector<CheckedFile>& files,
                                          const std::vector<std::string>& targets, HWND window);

    std::string m_strClassName;
    std::string m_strExtension;
    int m_nLevel = 0;
    std::string m_strOutputFolder;
    std::vector<std::string> m_targets;
    std::vector<std::string> m_notExported;
};

// "PNGDialog.xml": PNG at compression level 9.
class CPNGWindow : public CPictureExportWindow {
public:
    CPNGWindow(LPCTSTR skinFile, IBatchFileHost* host);
};

// "BMPDialog.xml": 24-bit BMP.
class CBMPWindow : public CPictureExportWindow {
public:
    CBMPWindow(LPCTSTR skinFile, IBatchFileHost* host);
};
