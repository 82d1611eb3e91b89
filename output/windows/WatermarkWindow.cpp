/*
 * Lets the user choose a watermark for a batch of pictures, preview it and draw it on them all. A
 * template click fills g_batchWatermarkParam with fixed values, or for number 7 opens the settings
 * dialog and takes over its result with the box scaled to this preview. Start checks the settings,
 * copies them into one record per picture and hands the records to m_run. Progress is counted as
 * records report, and OnAllDone lists the failures and closes the window. The records belong to
 * the window and must stay in place until the run is over.
 */
#include "output/windows/WatermarkWindow.h"

#include "batch/BatchCutJobs.h"
#include "batch/BatchWindowLaunch.h"
#include "core/Globals.h"
#include "core/LanguageXml.h"
#include "core/ui/MsgDialog.h"
#include "output/windows/ExportPickers.h"
#include "output/windows/WatermarkSetWindow.h"
#include "platform/base/WholePicture.h"

#include <cstdio>

namespace {

// Part 1 is the option and part 2 the control with its text, so TemplateName(3, 2) is
// "Watermark3_2".
std::string TemplateName(int n, int part) { return "Watermark" + std::to_string(n) + "_" + std::to_string(part); }

// 1-7 for a template control, else 0.
int TemplateOf(const std::string& name) {
    for (int n = 1; n <= 7; ++n)
        if (name == TemplateName(n, 1) || name == TemplateName(n, 2)) return n;
    return 0;
}

}  // namespace

// The conditional binds weaker than ||, so 3, 4 and 6 are all straight and any other number is
// slanted.
int WatermarkTemplateAngle(int n) { return n == 3 || n == 4 || n == 6 ? 0 : 45; }

std::string WatermarkTemplateSuffix(const std::string& languageCode) {
    if (languageCode == "zho") return "";
    // Every code other than the two Chinese ones gets the English images.
    return languageCode == "zho_nan" ? "_TW" : "_EN";
}

RelativeWatermarkBox RelativeBoxOf(const cv::Rect& box, int w, int h) {
    // Without a view size there is nothing to divide by, and a default box is returned.
    if (w <= 0 || h <= 0) return {};
    const auto fw = static_cast<float>(w), fh = static_cast<float>(h);
    // A box at 100, 50 sized 200 x 100 in a 400 x 200 view becomes 0.25, 0.25, 0.5, 0.5.
    return {static_cast<float>(box.x) / fw, static_cast<float>(box.y) / fh, static_cast<float>(box.width) / fw,
            static_cast<float>(box.height) / fh};
}

CWatermarkWindow::CWatermarkWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {
    SetNavigationPrefix("Watermark_");
}

// The group keeps its records until it reported; they are ours, so wait here.
CWatermarkWindow::~CWatermarkWindow() { m_run.WaitAndFree(); }

LPCTSTR CWatermarkWindow::GetWindowClassName() const { return "UIWaterMarkDialog"; }

void CWatermarkWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    // Once a run has started no control does anything, the close button and the navigation
    // included, so settings and list can't change under it.
    if (!msg.pSender || m_run.HasStarted()) return;
    if (HandleNavigation(msg)) return;
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    const std::string& name = msg.pSender->GetName();
    if (const int n = TemplateOf(name)) {
        if (n == 7)
            OpenCustomTemplate();
        else
            ApplyTemplate(n);
    } else if (name == "WatermarkOK") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    }
}

void CWatermarkWindow::OnWindowInit() {
    for (int n = 1; n <= 7; ++n) FindSkinControl(m_pm, TemplateName(n, 1).c_str());
    for (const char* name : {"MProgress", "Status"})
        if (CControlUI* c = FindSkinControl(m_pm, name)) c->SetText(" ");
    AddPreview(new ImageControlEx2(static_cast<IWatermarkWindowOwner*>(this)));
    FindSkinControl(m_pm, "txt_info");
    // Has to come before LoadPreviewImage, which asks for the current path of this list.
    LoadPreviewList();
    for (int n = 1; n <= 7; ++n)
        if (auto* o = static_cast<COptionUI*>(Control(TemplateName(n, 1).c_str())))
            if (o->GetInterface("Option")) o->Selected(n == 1, false);
    m_nTemplate = 1;
    WatermarkParam& p = g_batchWatermarkParam;
    p.nKind = 1;
    p.strPicturePath = "";
    p.strFontName = HeiTiFace();
    CControlUI* text = Control("Watermark1_2");
    // The watermark text is whatever the template control shows, so it follows the language of the
    // window.
    p.strText = text ? text->GetDisplayText() : "";
    p.nFontSize = 0;
    p.crColor = 0;
    p.nHAlign = 1;
    p.nVAlign = 1;
    p.nRotate = 0;
    p.nAngle = 45;
    p.nTransparency = 90;
    if (m_pPreview) m_pPreview->SetWatermarkParam(p);
    SetTemplateImages();
    LoadPreviewImage();
    RefreshPreviewLayout();
}

void CWatermarkWindow::SetTemplateImages() {
    const std::string suffix = WatermarkTemplateSuffix(g_strLanguage);
    // An empty suffix means that the images named in the skin already fit.
    if (suffix.empty()) return;
    // Stops at 6: the custom template has no image per language.
    for (int n = 1; n <= 6; ++n) {
        CControlUI* o = Control(TemplateName(n, 1).c_str());
        if (!o) continue;
        for (const auto& [attr, file] : {std::pair<const char*, const char*>{"normalimage", "WatermarkNotSelect"},
                                         {"selectedimage", "WatermarkSelect"}}) {
            char value[160];
            // For template 2 in English the selected image becomes
            // file='../WatermarkSelect2_EN.png', followed by the fixed source and target areas.
            std::snprintf(value, sizeof value, "file='../%s%d%s.png' source='0,0,128,150' dest='0,0,128,150'", file, n,
                          suffix.c_str());
            o->SetAttribute(attr, value);
        }
    }
}

void CWatermarkWindow::ApplyTemplate(int n) {
    for (int k = 1; k <= 7; ++k)
        if (auto* o = static_cast<COptionUI*>(Control(TemplateName(k, 1).c_str())))
            if (o->GetInterface("Option")) o->Selected(k == n, false);
    m_nTemplate = n;
    // The fields set below overwrite what the custom settings left in them. Only the text and the
    // angle differ from template to template.
    WatermarkParam& p = g_batchWatermarkParam;
    p.nKind = 1;
    p.strPicturePath = "";
    p.nPosition = 4;
    p.nRotate = 0;
    p.strFontName = HeiTiFace();
    p.crColor = 0;
    p.nHAlign = 1;
    p.nVAlign = 1;
    p.nTransparency = 90;
    CControlUI* text = Control(TemplateName(n, 2).c_str());
    p.strText = text ? text->GetDisplayText() : "";
    p.nAngle = WatermarkTemplateAngle(n);
    // The preview's copy matters beyond drawing: OpenCustomTemplate restores g_batchWatermarkParam
    // from it when the dialog isn't confirmed.
    if (m_pPreview) m_pPreview->SetWatermarkParam(p);
    LoadPreviewImage();
    RefreshPreviewLayout();
}

void CWatermarkWindow::OpenCustomTemplate() {
    CWatermarkSetWindow settings("WatermarkSetDialog.xml", m_pHost);
    if (!settings.Create(m_hWnd, "水印", kBatchWindowStyle, WS_EX_WINDOWEDGE)) return;
    settings.CenterWindow();
    // Record and picture path are handed over before ShowModal, because the dialog's
    // initialisation reads both.
    settings.SetWatermarkParam(g_batchWatermarkParam);
    const std::string* current = CurrentPreviewPath();
    settings.SetPreviewImagePath(current ? *current : "");
    const UINT code = settings.ShowModal();
    ImageControlEx2* theirs = settings.GetPreview();
    // Without an OK the batch record returns to what the preview last got, and m_nTemplate, still
    // unchanged, says which option to select again.
    if (code != IDOK || !m_pPreview) {
        if (m_pPreview) g_batchWatermarkParam = m_pPreview->GetWatermarkParam();
        // Keep the template shown selected.
        for (int k = 1; k <= 7; ++k)
            if (auto* o = static_cast<COptionUI*>(Control(TemplateName(k, 1).c_str())))
                if (o->GetInterface("Option")) o->Selected(k == m_nTemplate, false);
        return;
    }
    m_nTemplate = 7;
    for (int k = 1; k <= 7; ++k)
        if (auto* o = static_cast<COptionUI*>(Control(TemplateName(k, 1).c_str())))
            if (o->GetInterface("Option")) o->Selected(k == 7, false);
    g_batchWatermarkParam = g_watermarkParam;
    const int ourWidth = m_pPreview->GetViewImageWidth();
    const int theirWidth = theirs ? theirs->GetViewImageWidth() : 0;
    // The two previews can show the picture at different sizes. With 800 pixels here and 400
    // there, r is 2 and a box at x 50 lands at 100. One ratio serves both axes, as the picture
    // keeps its proportions; without a width the box is taken unscaled.
    const float r = theirWidth > 0 ? static_cast<float>(ourWidth) / static_cast<float>(theirWidth) : 1.0f;
    cv::Rect box = theirs ? theirs->m_rcWatermark : cv::Rect();
    box = cv::Rect(static_cast<int>(static_cast<float>(box.x) * r), static_cast<int>(static_cast<float>(box.y) * r),
                   static_cast<int>(static_cast<float>(box.width) * r),
                   static_cast<int>(static_cast<float>(box.height) * r));
    m_pPreview->m_rcWatermark = box;
    m_pPreview->SetWatermarkParam(g_batchWatermarkParam);
    // Kept as fractions of the view so that Start can hand on a position that doesn't depend on
    // the preview's size.
    m_rel = RelativeBoxOf(box, m_pPreview->GetViewImageWidth(), m_pPreview->GetViewImageHeight());
    const std::string picture = g_batchWatermarkParam.strPicturePath.str();
    if (g_batchWatermarkParam.nKind == 0 && !picture.empty()) {
        // Loading the picture sizes a new box: the one placed in the settings stays.
        m_pPreview->SetWatermarkImage(picture);
        m_pPreview->m_rcWatermark = box;
    }
    LoadPreviewImage();
    RefreshPreviewLayout();
}

void CWatermarkWindow::OnPositionChanged(bool) {
    LoadPreviewImage();
    RefreshPreviewLayout();
}

void CWatermarkWindow::LoadPreviewImage() {
    const std::string* path = CurrentPreviewPath();
    // With no preview or an empty list the call does nothing, so callers needn't check.
    if (!m_pPreview || !path) return;
    const RECT panel = PanelRect();
    // A new picture keeps the watermark box (its size is relative to the first).
    const cv::Rect box = m_pPreview->m_rcWatermark;
    m_pPreview->SetImageFile(*path, panel.right - panel.left, panel.bottom - panel.top, 0);
    m_pPreview->m_rcWatermark = box;
    m_pPreview->SetPendingCommand(7);
}

void CWatermarkWindow::RefreshPreviewLayout() {
    if (!m_pPreview || m_pPreview->GetImageFile().empty()) return;
    FitPreview();
    m_pPreview->RefreshView();
}

void CWatermarkWindow::EnableAll(bool enable) {
    for (const char* name : {"WatermarkOK", "closebtn"}) EnableControl(name, enable);
    EnableControls(NavigationControls(), enable);
    for (int n = 1; n <= 7; ++n)
        for (int part = 1; part <= 2; ++part) EnableControl(TemplateName(n, part).c_str(), enable);
}

void CWatermarkWindow::Start() {
    // Guards the run itself: a second start would rebuild m_records while the group holds pointers
    // into it.
    if (m_run.HasStarted()) return;
    if (m_previewList.empty()) {
        ShowNothingChecked();
        return;
    }
    const WatermarkParam& p = g_batchWatermarkParam;
    // Refused at the start rather than told as a success: nothing would be drawn.
    if (p.nKind == 1 && p.strText.str().empty()) {
        ShowMessageDialog(m_hWnd, kWatermarkTextEmpty, "", MSG_ICON_INFO);
        return;
    }
    // The picture is read here only to see that it can be; mark is dropped again, and the records
    // carry just the path.
    if (p.nKind == 0) {
        cv::Mat mark;
        std::string why;
        if (!yp::base::ReadWholePicture(p.strPicturePath.str(), mark, &why) || mark.empty()) {
            ShowMessageDialog(m_hWnd, kWatermarkPictureUnreadable, "", MSG_ICON_INFO);
            return;
        }
    }
    // Comes after the last check that can return, so a refused start leaves the window usable.
    EnableAll(false);
    m_nDone = 0;
    if (CControlUI* status = Control("Status"))
        if (CControlUI* temp = Control("StatusTemp")) status->SetText(temp->GetText().c_str());
    const cv::Rect box = m_pPreview ? m_pPreview->m_rcWatermark : cv::Rect();
    const float scale = m_pPreview ? m_pPreview->GetScale() : 1.0f;
    m_records.clear();
    m_records.reserve(m_previewList.size());
    // One workspace is shared by all records and lives until the last of them lets go of it in
    // OnAllDone.
    const auto workspace = std::make_shared<WatermarkWorkspace>();
    for (const std::string& path : m_previewList) {
        WatermarkFileRecord r;
        r.path = path;
        r.workspace = workspace;
        r.fontFace = p.strFontName.str();
        r.picturePath = p.strPicturePath.str();
        r.text = p.strText.str();
        r.crColor = p.crColor;
        // The box goes along twice: in preview pixels, to be read together with fScale, and as
        // fractions in the fRel fields.
        r.rcWidth = box.width;
        r.rcHeight = box.height;
        r.rcX = box.x;
        r.rcY = box.y;
        r.fRelX = m_rel.x;
        r.fRelY = m_rel.y;
        r.fRelW = m_rel.w;
        r.fRelH = m_rel.h;
        r.nPosition = p.nPosition;
        r.nHAlign = p.nHAlign;
        r.nVAlign = p.nVAlign;
        r.nRotate = p.nRotate;
        r.nAngle = p.nAngle;
        r.nFontSize = p.nFontSize;
        r.nTransparency = p.nTransparency;
        r.nKind = p.nKind;
        r.fScale = scale;
        m_records.push_back(std::move(r));
    }
    std::vector<void*> items;
    // Pointers are taken only now that the vector is complete, since growing it could move the
    // records. From here until OnAllDone m_records must not gain or lose elements.
    for (WatermarkFileRecord& r : m_records) items.push_back(&r);
    const int total = static_cast<int>(items.size());
    m_run.Start(
        std::move(items), BatchWaterMarkCallBack, 1,
        [this, total](void*) {
            // Counts finished pictures, whether they succeeded or not: after the third of 12 the
            // text is "3/12".
            ++m_nDone;
            if (CControlUI* progress = Control("MProgress"))
                progress->SetText((std::to_string(m_nDone) + "/" + std::to_string(total)).c_str());
        },
        [this] { OnAllDone(); });
}

void CWatermarkWindow::OnAllDone() {
    m_notWritten.clear();
    for (WatermarkFileRecord& r : m_records) {
        r.workspace.reset();  // its pictures are not needed any more
        // Only this result counts as a failure; any other leaves the file out of the list.
        if (r.nResult == kWatermarkFailed) m_notWritten.push_back(r.path);
    }
    if (!m_notWritten.empty())
        ShowMessageDialog(m_hWnd, FailedFilesText(m_notWritten, kNotWatermarkedHeading), "", MSG_ICON_INFO);
    // Set before the message is posted: HandleCustomMessage refuses WM_CLOSE while the group
    // counts as running, and this flag lets our own close through. wParam carries the window's
    // result, which tells a complete run from one with failures.
    m_bClosing = true;
    ::PostMessage(m_hWnd, WM_CLOSE, m_notWritten.empty() ? IDOK : kExportIncomplete, 0);
}

LRESULT CWatermarkWindow::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // A close while the group runs is refused: the group uses the records.
    if (uMsg == WM_CLOSE && m_run.IsRunning() && !m_bClosing) return 0;
    // Repaints at once instead of waiting for the queue to run empty, so the progress text keeps
    // up during the run.
    if (uMsg == WM_BATCH_PROGRESS) {
        ::UpdateWindow(m_hWnd);
        return 0;
    }
    return CBatchWindowBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
