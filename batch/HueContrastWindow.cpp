/*
 * Adjusts contrast, sharpness and brightness in steps, previews the result and applies it to the
 * checked JPEG files. A step button changes one counter and ApplyPreview records which button
 * group came last as the kind, which sets the order of the adjustments. GetValues turns the
 * counters and the kind into the values that both the preview and the run use. Start copies those
 * values into the worker's callback, so the run does not read the window's members.
 */
#include "batch/HueContrastWindow.h"

#include "batch/BatchCutJobs.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/PropertyAdjust.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"

#include <cerrno>
#include <filesystem>

namespace {

constexpr int kStepLimit = 5;
// SetIdleControls switches these together; the names must match those tested in OnStepButton.
constexpr const char* kStepButtons[] = {"sliderContrastL", "sliderContrastR", "sliderAcutanceL",
                                        "sliderAcutanceR", "sliderBrightL",   "sliderBrightR"};

}  // namespace

// Kind 0 means that no step button has taken effect yet, so the result is false whatever the steps
// say. Otherwise one value away from neutral (100, 0, 0) is enough.
bool HueContrastValues::ChangesPicture() const {
    return kind >= 1 && kind <= 3 && (contrastPercent != 100 || sharpenPercent != 0 || stroke != 0);
}

// Contrast steps of -5 to 5 give 50 to 150 percent, and sharpness steps give -200 to 200.
HueContrastValues MakeHueContrastValues(int contrastStep, int sharpnessStep, int brightnessStep, int kind) {
    HueContrastValues v;
    v.contrastPercent = 100 + 10 * contrastStep;
    v.sharpenPercent = 40 * sharpnessStep;
    v.stroke = StrokeForBrightness(brightnessStep);
    v.kind = kind;
    return v;
}

std::string StepLabelText(int step) { return step > 0 ? "+" + std::to_string(step) : std::to_string(step); }

CHueContrastWindow::CHueContrastWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {
    SetNavigationPrefix("HueContrast_");
}

// The timer goes first so that no further poll is raised, then the worker is stopped while the
// window object still exists.
CHueContrastWindow::~CHueContrastWindow() {
    if (m_hWnd) ::KillTimer(m_hWnd, kBatchPollTimer);
    StopWorker();
}

HueContrastValues CHueContrastWindow::GetValues() const {
    return MakeHueContrastValues(m_nContrast, m_nSharpness, m_nBrightness, m_nKind);
}

void CHueContrastWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    if (HandleNavigation(msg) || msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (name == "ScanCheckButton") {
        Start();
    } else if (name == "closebtn") {
        Close(IDCANCEL);
    } else if (name.rfind("slider", 0) == 0) {
        // Any name that starts with "slider" comes here, including the value labels such as
        // "sliderContrast"; a name that matches no button changes nothing.
        OnStepButton(name);
    }
}

void CHueContrastWindow::OnWindowInit() {
    AddPreview(new ImageControlEx2(this));
    LoadPreviewList();
    RefreshStepLabels();
    SetIdleControls(true);
    ShowCurrentFile();
    FitPreview();
}

// The limits differ in their side effect. Contrast at either end, and brightness at the lower end,
// keep the value but still apply the preview, which makes that kind the current one. Sharpness at
// either end and brightness at the upper end return early, so the kind stays as it was.
void CHueContrastWindow::OnStepButton(const std::string& name) {
    if (name == "sliderContrastL") {
        m_nContrast = std::max(m_nContrast - 1, -kStepLimit);
        ApplyPreview(1);
    } else if (name == "sliderContrastR") {
        m_nContrast = std::min(m_nContrast + 1, kStepLimit);
        ApplyPreview(1);
    } else if (name == "sliderAcutanceL") {
        if (m_nSharpness <= -kStepLimit) return;
        --m_nSharpness;
        ApplyPreview(2);
    } else if (name == "sliderAcutanceR") {
        if (m_nSharpness >= kStepLimit) return;
        ++m_nSharpness;
        ApplyPreview(2);
    } else if (name == "sliderBrightL") {
        m_nBrightness = std::max(m_nBrightness - 1, -kStepLimit);
        ApplyPreview(3);
    } else if (name == "sliderBrightR") {
        if (m_nBrightness >= kStepLimit) {
            RefreshStepLabels();
            return;
        }
        ++m_nBrightness;
        ApplyPreview(3);
    }
}

void CHueContrastWindow::ShowCurrentFile() {
    // Without a current picture the view is left as it is.
    if (const std::string* path = CurrentPreviewPath()) ShowPreviewFile(*path);
}

void CHueContrastWindow::ApplyPreview(int kind) {
    RefreshStepLabels();
    // Set before GetValues, which reads the kind along with the steps.
    m_nKind = kind;
    if (!m_pPreview) return;
    const HueContrastValues v = GetValues();
    m_pPreview->ImgPropertyAdjust(v.stroke, v.contrastPercent, v.sharpenPercent, v.kind, 0);
    if (m_nContrast == 0 && m_nSharpness == 0 && m_nBrightness == 0) m_pPreview->Invalidate();
}

void CHueContrastWindow::RefreshStepLabels() {
    if (CControlUI* c = Control("sliderContrast")) c->SetText(StepLabelText(m_nContrast).c_str());
    if (CControlUI* c = Control("sliderAcutance")) c->SetText(StepLabelText(m_nSharpness).c_str());
    if (CControlUI* c = Control("sliderBright")) c->SetText(StepLabelText(m_nBrightness).c_str());
}

// The steps outlive a page change: the new file is loaded first, then the last kind is applied to
// it again. With kind 0 the picture is shown unadjusted.
void CHueContrastWindow::OnPositionChanged(bool) {
    ShowCurrentFile();
    if (m_nKind >= 1 && m_nKind <= 3) {
        ApplyPreview(m_nKind);
        if (m_pPreview) m_pPreview->SetPendingCommand(39);
    }
    FitPreview();
}

void CHueContrastWindow::SetIdleControls(bool idle) {
    for (const char* name : kStepButtons) EnableControl(name, idle);
    EnableControl("ScanCheckButton", idle);
    SetCloseAndProgress(idle);
}

void CHueContrastWindow::Start() {
    std::vector<CheckedFile> files = CheckedJpegsForRun();
    // Returns before the controls are disabled, so an empty list leaves the buttons usable.
    if (files.empty()) return;
    SetIdleControls(false);
    // Taken once on the window's thread; the files of one run share the same values.
    const HueContrastValues values = GetValues();
    StartFileRun(
        std::move(files),
        [values](const CheckedFile& f) {
            // Neutral values would only lose quality.
            if (!values.ChangesPicture()) return CutOutcome::Unchanged;
            // Source and destination are the same path, so the file is adjusted in place.
            return ImageControlEx2::BatchImgPropertyAdjust(f.path, f.path, values.stroke, values.contrastPercent,
                                                           values.sharpenPercent, values.kind)
                       ? CutOutcome::Written
                       : CutOutcome::Failed;
        },
        "CHueContrastWindow::ChangeHueContrast", true, true);
}
