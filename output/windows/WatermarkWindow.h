#pragma once
// The batch watermark: one of six text templates or a custom text or
// picture watermark (the settings dialog) shown on the checked pictures one
// at a time; the start button writes it over every checked JPEG picture in
// one thread-pool group. The window closes with 1 when every picture was
// written, otherwise it names those that were not and closes with 3. It
// cannot be closed while the group runs.
#include "batch/BatchGroupRun.h"
#include "batch/BatchWindowBase.h"
#include "canvas/ImageControlEx2.h"
#include "output/Watermark.h"

#include <string>
#include <vector>

inline constexpr const char* kWatermarkTextEmpty = "水印文字不能为空！";
inline constexpr const char* kWatermarkPictureUnreadable = "无法读取水印图片！";
inline constexpr const char* kNotWatermarkedHeading = "未能添加水印的文件：%d";

// Template n (1-6) of the batch watermark: its angle.
int WatermarkTemplateAngle(int n);
// The template images of the interface language: "" keeps the skin's,
// else the suffix ("_TW" for "zho_nan", "_EN" for every other language).
std::string WatermarkTemplateSuffix(const std::string& languageCode);
// The relative box of a rectangle in a w x h preview picture.
RelativeWatermarkBox RelativeBoxOf(const cv::Rect& box, int w, int h);

class CWatermarkWindow : public CBatchWindowBase, public IWatermarkWindowOwner {
public:
    // skinFile: "WatermarkDialog.xml".
    CWatermarkWindow(LPCTSTR skinFile, IBatchFileHost* host);
    ~CWatermarkWindow() override;

    void Notify(TNotifyUI& msg) override;
    RelativeWatermarkBox GetRelativeWatermarkBox() const override { return m_rel; }

    const std::vector<WatermarkFileRecord>& GetRecords() const { return m_records; }
    const std::vector<std::string>& GetNotWritten() const { return m_notWritten; }
    int GetTemplate() const { return m_nTemplate; }
    bool IsRunning() const { return m_run.IsRunning(); }

protected:
    LPCTSTR GetWindowClassName() const override;  // "UIWaterMarkDialog"
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void OnPositionChanged(bool typed) override;

private:
    void OnWindowInit();
    void SetTemplateImages();
    void ApplyTemplate(int n);
    void OpenCustomTemplate();
    void LoadPreviewImage();
    void RefreshPreviewLayout();
    void EnableAll(bool enable);
    void Start();
    void OnAllDone();

    BatchGroupRun m_run;
    std::vector<WatermarkFileRecord> m_records;
    std::vector<std::string> m_notWritten;
    RelativeWatermarkBox m_rel;
    int m_nTemplate = 1;
    int m_nDone = 0;
    bool m_bClosing = false;
};
