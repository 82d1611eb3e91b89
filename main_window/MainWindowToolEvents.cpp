// The image tools' events: entering a tool, the frame and cut panes, the
// rotation pane with its angle box, the adjustment steps and reset, the
// colour modes and intensity, copy and save, the fold buttons and the
// brush size.
#include "canvas/ImageControlEx.h"
#include "canvas/MyDuiListviewUI.h"
#include "canvas/PropertyAdjust.h"
#include "canvas/RubberBandControl.h"
#include "core/ColorMode.h"
#include "core/FileListAccess.h"
#include "core/JpegResolution.h"
#include "core/LogWriter.h"
#include "core/SavedEdits.h"
#include "core/ui/FilePickers.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/SkinFrame.h"
#include "main_window/MainMessages.h"
#include "main_window/MainWindow.h"
#include "platform/base/FileReplace.h"
#include "platform/win/WinFiles.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <regex>

namespace {

// Turns the clicks, focus changes and slider moves of the image tools into calls on the image
// control. EnterTool offers to save pending changes, then sets the mode and shows the pane; the
// pane's buttons arrive in OnToolClick. Its save branches write the view through SaveViewToFile
// and close with FinishToolSave, while its cancel branches bring the old picture back and leave
// the tool. The methods share the selected row m_sDelSel, where a negative value means none, the
// tool mode and the three adjustment steps. The crop control pointers are held by the window and
// by the image control, so both sides must be set and cleared together.
std::string StepText(int step) {
    char text[16];
    std::snprintf(text, sizeof(text), step >= 1 ? "+%d" : "%d", step);
    return text;
}

// Reverses StepText: stoi accepts a leading sign, so "+3" gives 3 and "-2" gives -2. Text without
// a number, or with one too large for an int, counts as step 0.
int StepValue(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// Accepts whole numbers from -15 to 15 and writes the result only on success; angle may be null
// when only the check is wanted. "-7" gives -7. "5-3" passes the character test but fails the
// pattern, and an empty text or a lone "-" fails because at least one digit is required.
bool ParseRotateAngle(const std::string& text, int* angle) {
    if (text.find_first_not_of("0123456789-") != std::string::npos) return false;
    // Static, so the patterns are compiled once. The first one would also allow a leading digit,
    // but it is chosen only for text that starts with a minus.
    static const std::regex negative("^[0-9-][0-9]+$"), positive("^[0-9]+$");
    if (!std::regex_match(text, text.rfind('-', 0) == 0 ? negative : positive)) return false;
    int value = 0;
    // A long run of digits such as "99999999999" fits the pattern but not an int, and stoi then
    // throws.
    try {
        value = std::stoi(text);
    } catch (...) {
        return false;
    }
    if (value >= 16 || value < -15) return false;
    if (angle) *angle = value;
    return true;
}

// Labels and steps are set from the same texts, so what the user reads and what the next
// adjustment uses agree. The steps are stored even when a label is missing from the skin.
void MainWindow::SetAdjustmentTexts(const std::string& contrast, const std::string& sharpness,
                                    const std::string& brightness) {
    if (m_pContrastSlider) m_pContrastSlider->SetText(contrast.c_str());
    if (m_pBrightnessSlider) m_pBrightnessSlider->SetText(brightness.c_str());
    if (m_pSharpnessSlider) m_pSharpnessSlider->SetText(sharpness.c_str());
    m_nContrastStep = StepValue(contrast);
    m_nSharpnessStep = StepValue(sharpness);
    m_nBrightnessStep = StepValue(brightness);
}

// Sends all three steps to the image control each time; order tells which one was changed: 1
// contrast, 2 sharpness, 3 brightness. Contrast step 2 becomes (2 + 10) * 10 = 120 and sharpness
// step 3 becomes 3 * 40 = 120. With steps held to -5..5, contrast runs from 50 to 150 and
// sharpness from -200 to 200.
void MainWindow::ApplyImageAdjustment(int order) {
    SetAdjustmentTexts(StepText(m_nContrastStep), StepText(m_nSharpnessStep), StepText(m_nBrightnessStep));
    if (!m_pImageCtrl) return;
    m_pImageCtrl->ImgPropertyAdjust(StrokeForBrightness(m_nBrightnessStep), (m_nContrastStep + 10) * 10,
                                    m_nSharpnessStep * 40, order);
    if (m_nContrastStep == 0 && m_nSharpnessStep == 0 && m_nBrightnessStep == 0) m_pImageCtrl->RefreshView();
}

// The key flag is up only while RotateAnyAngle runs. With noRotate the picture is not touched and
// the flag simply ends at 0.
void MainWindow::RotateView(int angle, bool noRotate) {
    m_bKeysBlocked = 1;
    if (!noRotate && m_pImageCtrl) m_pImageCtrl->RotateAnyAngle(angle);
    m_bKeysBlocked = 0;
}

// keepSize is 0 for the cut-off option and 1 for the empty option. Exceptions from CropImage end
// here and do not reach the event handler.
void MainWindow::CropView(int keepSize) {
    try {
        if (m_pImageCtrl) m_pImageCtrl->CropImage(keepSize);
    } catch (...) {}
}

void MainWindow::SetBrushSizeImage(int size) {
    CControlUI* preview = Find("ShowRoundSize");
    if (!preview) return;
    // Only the number in the picture's name is limited, not the size of the control: size 3 shows
    // RoundSize5.png in a field of 6 by 6.
    const int shown = std::clamp(size, 5, 34);
    char image[64];
    std::snprintf(image, sizeof(image), "../Round/RoundSize%d.png", shown);
    preview->SetBkImage(image);
    preview->SetFixedWidth(2 * size);
    preview->SetFixedHeight(2 * size);
}

// Can be called when no crop controls exist, since each pointer is tested and then set to null.
// Without an image control nothing is changed.
void MainWindow::DestroyCropControls() {
    if (!m_pImageCtrl) return;
    // The buttons are children of the bar, so they are removed through the bar, and before the bar
    // itself leaves the image control.
    if (m_pCropBar) {
        if (m_pCropConfirm) static_cast<CContainerUI*>(m_pCropBar)->Remove(m_pCropConfirm);
        if (m_pCropCancel) static_cast<CContainerUI*>(m_pCropBar)->Remove(m_pCropCancel);
    }
    for (CControlUI* c :
         {static_cast<CControlUI*>(m_pCropSizeLabel), static_cast<CControlUI*>(m_pCropRect), m_pCropBar})
        if (c) m_pImageCtrl->Remove(c);
    m_pCropSizeLabel = nullptr;
    m_pCropRect = nullptr;
    m_pCropBar = nullptr;
    m_pCropConfirm = m_pCropCancel = nullptr;
    // The image control keeps its own pointers to these controls. They are reset along with the
    // window's, or it would go on using controls that have been removed.
    m_pImageCtrl->SetRubberBand(nullptr);
    m_pImageCtrl->SetSizeLabel(nullptr);
    m_pImageCtrl->SetCropButtons(nullptr, nullptr, nullptr);
    m_pImageCtrl->RemoveCornerButtons();
}

// Starts by removing the former set, so entering the frame or cut tool repeatedly leaves just one.
// Every new control starts hidden, and the window's pointers are set only once the whole set is
// built and handed over.
void MainWindow::CreateCropControls() {
    if (!m_pImageCtrl) return;
    DestroyCropControls();
    auto* bar = new CHorizontalLayoutUI;
    bar->SetBkImage("../clip_bk.png");
    bar->SetFixedWidth(90);
    bar->SetFixedHeight(35);
    // The stem takes 1, 2 and 3 for the normal, hot and pushed pictures: "clip_" gives
    // ../clip_1.png and "clip_c" gives ../clip_c1.png.
    auto makeButton = [](LPCTSTR name, const char* stem) {
        auto* button = new CButtonUI;
        button->SetName(name);
        button->SetNormalImage((std::string("../") + stem + "1.png").c_str());
        button->SetHotImage((std::string("../") + stem + "2.png").c_str());
        button->SetPushedImage((std::string("../") + stem + "3.png").c_str());
        // Each button takes 13 + 24 = 37 across, so the two use 74 of the bar's width of 90. A
        // change to one of these numbers has to respect the others.
        button->SetPadding(RECT{13, 2, 0, 0});
        button->SetFixedWidth(24);
        button->SetFixedHeight(24);
        button->SetVisible(false);
        return button;
    };
    CButtonUI* confirm = makeButton("btn_confirm_clip", "clip_");
    CButtonUI* cancel = makeButton("btn_cannel_clip", "clip_c");
    auto* label = new CLabelUI;
    label->SetFont(0);
    label->SetTextColor(0);
    label->SetAttribute("borderstyle", "3");
    auto* frame = new RubberBandControl;
    frame->SetAttribute("float", "true");
    m_pImageCtrl->CreateCornerButtons();
    m_pImageCtrl->Add(frame);
    m_pImageCtrl->Add(bar);
    bar->Add(confirm);
    bar->Add(cancel);
    m_pImageCtrl->Add(label);
    m_pImageCtrl->SetRubberBand(frame);
    m_pImageCtrl->SetSizeLabel(label);
    m_pImageCtrl->SetCropButtons(confirm, cancel, bar);
    for (CControlUI* c :
         {static_cast<CControlUI*>(frame), static_cast<CControlUI*>(confirm), static_cast<CControlUI*>(cancel),
          static_cast<CControlUI*>(label), static_cast<CControlUI*>(bar)})
        c->SetVisible(false);
    m_pCropRect = frame;
    m_pCropSizeLabel = label;
    m_pCropBar = bar;
    m_pCropConfirm = confirm;
    m_pCropCancel = cancel;
}

// Saves the view into its file and reads it back; a failed save keeps the
// old file and says so.
bool MainWindow::SaveViewToFile(const std::vector<int>& params) {
    if (!m_pImageCtrl) return false;
    const std::string file = m_pImageCtrl->GetImageFile();
    // Taken before the save but recorded only after it has succeeded, so a failed save leaves the
    // list of saved edits as it was.
    const EditReplay edits = m_pImageCtrl->GetEditReplay();
    if (!m_pImageCtrl->SaveEx(file, params)) {
        ShowMessageDialog(m_hWnd, kSaveFailedText);
        return false;
    }
    KeepSavedEdits(edits);
    m_pImageCtrl->ReloadImageFile(file);
    return true;
}

// Reads the size from the file on disk, not from the view, so it has to run after the save. If the
// file cannot be read, the record keeps its former size.
void MainWindow::StoreShownSize() {
    if (!m_pImageCtrl || m_sDelSel < 0) return;
    ImageFileInfo info;
    if (GetImageInfo(&info, m_pImageCtrl->GetImageFile(), 1))
        UpdateFileRecord(m_sDelSel, [&](ImageUnitCells& cell) {
            cell.nWidth = info.nWidth;
            cell.nHeight = info.nHeight;
        });
}

// Belongs after a successful save, because the row's thumbnail is loaded anew at this point. Then
// the tool is left and the keyboard focus returns to the file list.
void MainWindow::FinishToolSave() {
    if (m_sDelSel >= 0 && m_pFileList) m_pFileList->LoadThumbnail(m_sDelSel, 1);
    LeaveTool(true);
    if (m_pFileList) m_pFileList->SetFocus();
}

// The angle box stays disabled until the user picks the free angle. The rotation options exist in
// two groups, the second with a trailing underscore, and both are cleared.
void MainWindow::ResetRotatePane() {
    m_strRotatePrev.clear();
    if (CControlUI* box = Find("edt_RotateUser")) {
        box->SetText("0");
        box->SetEnabled(false);
    }
    for (LPCTSTR group : {"RotateGroup", "RotateGroup_"}) UnselectGroup(group);
}

// Each option is switched off singly so that the group ends with none chosen. An unknown group
// name changes nothing.
void MainWindow::UnselectGroup(LPCTSTR group) {
    CDuiPtrArray* options = m_PaintManager.GetOptionGroup(group);
    if (!options) return;
    for (int i = 0; i < options->GetSize(); ++i)
        if (auto* option = static_cast<COptionUI*>(options->GetAt(i))) option->Selected(false);
}

// The tab of the tool panes shows exactly the one named.
void MainWindow::ShowToolPane(LPCTSTR pane) {
    // Panes are compared by name and null entries are skipped. A name that matches no pane hides
    // them all and leaves the tab's selection alone.
    for (CControlUI* p : m_vecToolPanes)
        if (p) p->SetVisible(p->GetName() == pane);
    if (!m_pToolTab) return;
    if (auto* tab = static_cast<CTabLayoutUI*>(m_pToolTab->GetInterface("TabLayout")))
        if (CControlUI* shown = Find(pane)) tab->SelectItem(shown);
}

// Does nothing without a selected row. Pending changes are dealt with before any mode, pane or
// edit state is changed, so they still belong to the tool being left.
void MainWindow::EnterTool(const std::string& name) {
    if (m_sDelSel < 0) return;
    // Read first, because the calls below may change m_nToolMode and the frame tool still needs to
    // know the mode it replaces.
    const int previous = m_nToolMode;
    PromptSaveChanges();
    if (name != "t2_rect") LeaveEditTool();
    if (name != "t2_Parameter") {
        SetDisplayMode(2);
        ShowDisplayModeButton(2);
    }
    if (name != "t2_rect") SelectOption(name.c_str(), true);
    EnableColorModeButtons(false);
    ShowControls({m_pToolTab}, true);
    const char* pane = name == "t2_rect"     ? "ToolPane_FrameSelect"
                       : name == "t2_cut"    ? "ToolPane_Cut"
                       : name == "t2_Rotate" ? "ToolPane_Rotate"
                                             : "ToolPane_Parameter";
    ShowToolPane(pane);
    if (name == "t2_rect") {
        // The general LeaveEditTool call above is skipped for the frame tool. It is made up for
        // here when mode 15 was active, with the edit mode going through 0 before it becomes 1.
        if (previous == 15 && m_pImageCtrl) {
            LeaveEditTool();
            m_pImageCtrl->SetEditMode(0);
        }
        m_nToolMode = 1;
        if (m_pImageCtrl) m_pImageCtrl->SetEditMode(1);
        CreateCropControls();
    } else if (name == "t2_cut") {
        if (m_pImageCtrl) m_pImageCtrl->ReloadViewImage();
        m_nToolMode = 2;
        if (m_pImageCtrl) m_pImageCtrl->SetEditMode(2);
        CreateCropControls();
    } else if (name == "t2_Rotate") {
        m_nToolMode = 3;
        if (m_pImageCtrl) m_pImageCtrl->SetEditMode(3);
        ResetRotatePane();
    } else {
        // This tool sets neither a tool mode nor an edit mode. It zeroes the steps and reloads the
        // view, so the labels and the picture start from the same state.
        SetAdjustmentTexts("0", "0", "0");
        if (m_pImageCtrl) m_pImageCtrl->ReloadViewImage();
    }
    ::SetTimer(m_hWnd, kRefitTimer, 50, nullptr);
}

// step refers to one of the window's three step fields and is held to -5..5. From 4, a click up
// gives 5; the next one gives 6, is cut back to 5, equals the old value and so causes no new
// adjustment.
void MainWindow::StepAdjustment(int& step, int delta, int order) {
    if (m_sDelSel < 0) return;
    const int next = std::clamp(step + delta, -5, 5);
    if (next == step) return;
    step = next;
    ApplyImageAdjustment(order);
}

// The level depends on the colour mode, the option and the former level. It is stored before
// RunColorDialog starts, since that call receives only a process number.
void MainWindow::ChooseIntensity(int option) {
    if (m_sDelSel < 0) return;
    m_nIntensityLevel = IntensityLevelFor(m_nColorMode, option, m_nIntensityLevel);
    RunColorDialog(9);
}

// Returns true when the click belongs to the image tools, even if nothing could be done for want
// of a picture, and false for a name unknown here. Turns and intensity options are tested first,
// then OnAuxClick, so a name handled there never reaches the branches below.
bool MainWindow::OnToolClick(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    const bool current = m_sDelSel >= 0 && m_pImageCtrl;
    struct Turn {
        const char* name;
        int code;
        const char* direction;
    };
    static constexpr Turn kTurns[] = {{"RotateR90", 0, "R"},
                                      {"RotateL90", 2, "L"},
                                      {"Rotate180", 1, "L"},
                                      {"RotateHor", 1, "LR"},
                                      {"RotateVer", 1, "TB"}};
    for (const Turn& t : kTurns) {
        // Each turn has two buttons, one with a trailing underscore: "RotateR90" and "RotateR90_"
        // use the same table row. Both are selected afterwards so that the two groups show the
        // same choice.
        if (name != t.name && name != std::string(t.name) + "_") continue;
        if (!current) return true;
        m_pImageCtrl->RotationImage(t.code, t.direction);
        EnableControl("edt_RotateUser", false);
        FitImage(false);
        if (m_pRotatePane && m_pRotatePane->IsVisible()) RotateView(0, true);
        SelectOption(t.name, true);
        SelectOption((std::string(t.name) + "_").c_str(), true);
        return true;
    }
    for (int i = 0; i < 5; ++i)
        if (name == kIntensityOptions[i]) {
            // Options count from 1, so the third name in the table is passed on as 3.
            ChooseIntensity(i + 1);
            return true;
        }
    if (OnAuxClick(name)) return true;
    if (name == "t2_rect" || name == "t2_cut" || name == "t2_Rotate" || name == "t2_Parameter") {
        EnterTool(name);
    } else if (name == "FrameSelectSaveBtn") {
        if (!current) return true;
        // The selection is applied to the view before the save. If the save fails, the tool stays
        // open with its pane.
        m_pImageCtrl->ApplySelection();
        if (SaveViewToFile({})) {
            FitImage(false);
            FinishToolSave();
        }
    } else if (name == "FrameSelectCancelBtn") {
        if (m_pImageCtrl) {
            m_pImageCtrl->HideCropControls();
            m_pImageCtrl->RestoreViewImage();
        }
        LeaveTool(true);
        if (m_pFileList) m_pFileList->SetFocus();
    } else if (name == "Cut_Option_Empty" || name == "Cut_Option_CutOff") {
        m_nCutOption = name == "Cut_Option_CutOff" ? 1 : 0;
    } else if (name == "CutSaveBtn") {
        if (!current) return true;
        // The meaning is reversed on the way: cut option 1, cut off, asks CropView not to keep the
        // size, and option 0 asks it to.
        CropView(m_nCutOption == 1 ? 0 : 1);
        if (SaveViewToFile({})) {
            FinishToolSave();
            StoreShownSize();
        }
    } else if (name == "CutCancelBtn") {
        if (m_pImageCtrl) {
            // The file has not been written yet, so reading it again brings back the last saved
            // picture. The mark is cleared because the dropped view no longer counts as changed.
            m_pImageCtrl->m_bModified = 0;
            m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
        }
        LeaveTool(true);
        if (m_pFileList) m_pFileList->SetFocus();
    } else if (name == "RotateUser" || name == "btn_RotateUser") {
        // The button stands beside the option and does not select it by itself, so the option is
        // selected here.
        if (name == "btn_RotateUser") SelectOption("RotateUser", true);
        if (CControlUI* box = Find("edt_RotateUser")) {
            box->SetText("0");
            box->SetEnabled(true);
        }
        UnselectGroup("RotateGroup_");
    } else if (name == "RotateCancelBtn") {
        if (m_pImageCtrl) {
            m_pImageCtrl->m_bModified = 0;
            m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
        }
        LeaveTool(true);
        ResetRotatePane();
        if (m_pFileList) m_pFileList->SetFocus();
    } else if (name == "RotateSaveBtn") {
        if (!current) return true;
        ImageUnitCells record;
        std::vector<int> params;
        // A quality is passed only for a record without an import copy and with a positive value:
        // 80 gives {IMWRITE_JPEG_QUALITY, 80}. Otherwise the list stays empty and SaveEx gets no
        // quality.
        if (CopyFileRecord(m_sDelSel, &record) && record.strImportCopyPath.empty() &&
            record.processParam.nJpegQuality > 0)
            params = {cv::IMWRITE_JPEG_QUALITY, record.processParam.nJpegQuality};
        if (SaveViewToFile(params)) {
            ResetRotatePane();
            StoreShownSize();
            FinishToolSave();
        }
    } else if (name == "sliderContrastL" || name == "sliderContrastR") {
        // The last letter of the name gives the direction: R adds one step, L takes one away. The
        // final argument is the order number that ApplyImageAdjustment passes on.
        StepAdjustment(m_nContrastStep, name.back() == 'R' ? 1 : -1, 1);
    } else if (name == "sliderAcutanceL" || name == "sliderAcutanceR") {
        StepAdjustment(m_nSharpnessStep, name.back() == 'R' ? 1 : -1, 2);
    } else if (name == "sliderBrightL" || name == "sliderBrightR") {
        StepAdjustment(m_nBrightnessStep, name.back() == 'R' ? 1 : -1, 3);
    } else if (name == "ParameterCancelBtn" || name == "NoiseManualCancelBtn") {
        ResetAdjustments(true, true, true);
        if (m_pImageCtrl) {
            m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
            m_pImageCtrl->m_bModified = 0;
        }
        LeaveTool(true);
        if (m_pFileList) m_pFileList->SetFocus();
    } else if (name == "ParameterSaveBtn" || name == "NoiseManualSaveBtn") {
        if (!current) return true;
        if (SaveViewToFile({})) {
            FinishToolSave();
            m_pImageCtrl->DeleteTempFile();
            m_pImageCtrl->ReloadImageFile(m_pImageCtrl->GetImageFile());
            m_pImageCtrl->SetBrushMode(0);
        }
    } else if (name == "ParameterReset") {
        if (!current) return true;
        if (ShowMessageDialog(m_hWnd, "放弃所有更改？", "", MSG_ICON_QUESTION, 1) != 1) return true;
        LeaveEditTool();
        ImageUnitCells record;
        const bool listed = CopyFileRecord(m_sDelSel, &record);
        // An import goes back to the copy made of it; anything else to the
        // picture as it was shown.
        const bool imported = listed && PathFileExists(record.strImportCopyPath);
        // Both ways yield the colour mode to record: an import returns to Unchanged, while
        // RestoreUndoImage puts the earlier picture into the view and returns the mode that goes
        // with it.
        const int mode = imported ? ColorModeValue(ColorMode::Unchanged) : m_pImageCtrl->RestoreUndoImage();
        UpdateFileRecord(m_sDelSel, [mode](ImageUnitCells& cell) { cell.nColorMode = mode; });
        m_nColorMode = mode;
        // These two corrections touch only the window's mode; the record keeps the one stored
        // above. The second test wins: with the colour option hidden, the result is Grey even if
        // Color was set just before.
        if (listed && !PathFileExists(record.strBasePath)) m_nColorMode = ColorModeValue(ColorMode::Color);
        if (CControlUI* color = Find(PictureColorModeOption(ColorMode::Color)); color && !color->IsVisible())
            m_nColorMode = ColorModeValue(ColorMode::Grey);
        // The saved edits are forgotten only once the picture has really been restored or saved.
        // On failure they remain and the tool is not closed.
        if (imported ? RestoreImportedPage(record) : SaveViewToFile({})) {
            ForgetSavedEdits(record);
            ShowControls({m_pToolTab}, false);
            SelectOption("t2_arrow", true);
            FinishToolSave();
        }
    } else if (name == "pic_src") {
        ShowUnconvertedPage();
    } else if (name == "pic_shading" || name == "pic_seal" || name == "pic_throld") {
        if (current) RunColorDialog(ColorModeProcessType(name));
    } else if (name == "Toolbar_ColorMode") {
        new CSkinFrame(m_hWnd, msg.pSender, "ToolbarColorMode.xml", kFrameColorMode);
    } else if (name == "tool_copy") {
        if (m_pImageCtrl && m_pImageCtrl->CopyImageToClipboard(m_hWnd)) ShowCopiedTip();
    } else if (name == "t_save") {
        if (current && SaveViewToFile({})) FitImage(false);
    } else if (name == "tool_saveas") {
        if (current) SaveViewAs();
    } else if (name == "shrink" || name == "shrinkHis") {
        ToggleFoldPanel(msg.pSender, name == "shrinkHis");
    } else if (name == "DeleteLineBtn") {
        DeleteChosenLine();
    } else if (name == "t2_Formula") {
        // The tool starts on its option's change.
    } else if (name == "FormulaCancelBtn") {
        CancelFormulaTool();
    } else {
        return false;
    }
    return true;
}

// Does nothing when the unconverted page is already shown, as the mode set near the end makes a
// second click return at once. The changed mark and the adjustment steps are cleared first,
// because they belong to the converted view.
void MainWindow::ShowUnconvertedPage() {
    if (IsColorMode(m_nColorMode, ColorMode::Unchanged) || m_sDelSel < 0 || !m_pImageCtrl) return;
    ImageUnitCells record;
    if (!CopyFileRecord(m_sDelSel, &record)) return;
    m_pImageCtrl->m_bModified = 0;
    ResetAdjustments(true, true, true);
    // The page with its saved edits becomes the new source only if its file exists. Otherwise the
    // view is reloaded from what it already has.
    if (const std::string page = WithSavedEdits(record, record.strBasePath); PathFileExists(page)) {
        m_pImageCtrl->SetSourceFile(page);
        m_pImageCtrl->ShowSourceImage();
    } else {
        m_pImageCtrl->ReloadViewImage();
    }
    FitImage(false);
    m_nColorMode = ColorModeValue(ColorMode::Unchanged);
    m_pImageCtrl->ReloadOriginalImage();
}

// The panel a fold button folds: the one named in its user data.
void MainWindow::ToggleFoldPanel(CControlUI* button, bool normalImage) {
    if (!button) return;
    CControlUI* panel = Find(button->GetUserData().GetData());
    // The lookup above runs even with empty user data, so this test also rejects whatever an empty
    // name may have found.
    if (!panel || button->GetUserData().IsEmpty()) return;
    const bool visible = panel->IsVisible();
    panel->SetVisible(!visible);
    auto* b = static_cast<CButtonUI*>(button->GetInterface("Button"));
    if (!b) return;
    // visible holds the state before the switch: a panel that was open is now folded, so its
    // button gets pop.png, the other case shrink.png.
    const char* image = visible ? "../pop.png" : "../shrink.png";
    if (normalImage)
        b->SetNormalImage(image);
    else
        b->SetForeImage(image);
}

// The view's picture under a name the user picks; a target that cannot be
// written is said so and nothing else changes.
void MainWindow::SaveViewAs() {
    if (!m_pImageCtrl || !m_pImageCtrl->GetViewImage()) return;
    std::string path;
    const int picked = SelectFileToSave(path, "JPEG|*.jpg;*.jpeg|PNG|*.png|BMP|*.bmp||", "", m_hWnd);
    // A cancelled dialog or an empty path ends here without a message; only a failed write is
    // reported.
    if (picked != kSaveChosen || path.empty()) return;
    if (!m_pImageCtrl->SaveCopyTo(path)) {
        LOG_ERROR("Save As Failed---%s", path.c_str());
        ShowMessageDialog(m_hWnd, kSaveFailedText);
    }
}

// The text is kept when the box gains the focus and checked when it loses it. With "0" kept,
// typing 20 puts "0" back and turns nothing, while "-7" turns the view by -7.
void MainWindow::OnEditBoxFocus(TNotifyUI& msg, bool gotFocus) {
    if (!msg.pSender || msg.pSender->GetName() != "edt_RotateUser") return;
    if (gotFocus) {
        m_strRotatePrev = msg.pSender->GetText().GetData();
        return;
    }
    int angle = 0;
    if (!ParseRotateAngle(msg.pSender->GetText().GetData(), &angle)) {
        msg.pSender->SetText(m_strRotatePrev.c_str());
        return;
    }
    RotateView(angle, false);
}

void MainWindow::OnToolValueChanged(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (name == "RotateSlider") {
        RotateView(0, false);
    } else if (name == "NoiseBrushSlider") {
        auto* slider = static_cast<CSliderUI*>(msg.pSender->GetInterface("Slider"));
        if (!slider) return;
        // Held to the slider's own limits first, then used for the tooltip, the brush and the
        // preview, so that all three agree.
        const int value = std::clamp(slider->GetValue(), slider->GetMinValue(), slider->GetMaxValue());
        char text[16];
        std::snprintf(text, sizeof(text), "%d", value);
        slider->SetToolTip(text);
        if (m_pImageCtrl) m_pImageCtrl->SetBrushSize(value);
        SetBrushSizeImage(value);
    }
}
