/*
 * Lets the user set one cut frame for many pictures, adjust single ones, and start the run that
 * processes them. The common frame exists in three forms kept in step: baseline boxes in picture
 * pixels, slider thumbs in panel pixels and the crop frame in window pixels. ShowPicture starts a
 * load and OnPictureShown completes it; m_bLoading is set in between and blocks edits and
 * navigation. StoreCurrentFrame must run before another picture is shown or the run starts, since
 * it files the visible frame under m_nCurrent. StartBatch then gives the worker its own copy of
 * frames and options.
 */
#include "batch/ProCutWindow.h"

#include "batch/PopProCutDialog.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/QueueWork.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr DWORD kFrameColour = 0xFF808080;
constexpr int kViewInset = 4;  // the view sits this far up and left of the centre

// Disabled while a picture loads, so that the user can't leave it before its frame has been
// placed.
const std::vector<LPCTSTR> kNavigation = {"ProCut_First", "ProCut_Preview", "ProCut_Nextview", "ProCut_Last",
                                          "ProCut_Picid"};

std::string SizeText(LONG w, LONG h) {
    char text[48];
    std::snprintf(text, sizeof(text), "%ld*%ld", static_cast<long>(w), static_cast<long>(h));
    return text;
}

}  // namespace

CProCutWindow::CProCutWindow(std::vector<int> checked)
    : CCutWindowBase({1, &g_nShowProCutDetail, "ShowProCutDetail"}), m_vecChecked(std::move(checked)) {}

// The run is stopped here because this class's members are destroyed before the base destructor
// runs.
CProCutWindow::~CProCutWindow() { StopRun(); }

LPCTSTR CProCutWindow::GetWindowClassName() const { return "CProCutWindow"; }
CDuiString CProCutWindow::GetSkinFile() { return "BatchProCut.xml"; }

// ---- Messages ---------------------------------------------------------------------

void CProCutWindow::OnPreviewShown(ImageControlEx2* preview) {
    // A report from another preview, such as m_pView2, must not end the load of the current
    // picture.
    if (preview == m_pView) OnPictureShown();
}

// UpdateWindow at the end paints the pending change at once instead of waiting for the message
// loop.
void CProCutWindow::ShowProgress(int done, int total) {
    // The skin's "MProgressTemp" holds the words before the numbers.
    CControlUI* prefix = m_PaintManager.FindControl("MProgressTemp");
    char numbers[48];
    std::snprintf(numbers, sizeof(numbers), "%d/%d", done, total);
    SetText("Label_progress", std::string(prefix ? prefix->GetDisplayText() : "") + numbers);
    if (auto* bar = static_cast<CProgressUI*>(m_PaintManager.FindControl("MProgressCtrl"))) {
        bar->SetMaxValue(total);
        bar->SetValue(done);
    }
    ::UpdateWindow(m_hWnd);
}

// ---- Notifications ----------------------------------------------------------------

void CProCutWindow::Notify(TNotifyUI& msg) {
    // Without a sender the name is empty and matches none of the control names below.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        // m_bInitDone stays false until near the end of this call, so selection, value and focus
        // messages that arrive earlier go to the base class instead of handlers that need the
        // finished view.
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_bInitDone) {
        // Only the option that became selected acts.
        if (!IsSelected(name.c_str())) return;
        if (name == "optExportCut" || name == "optExportSave") {
            OnBaselineMode(name == "optExportCut");
        } else if (name == "ClearOutOfChoice" || name == "CutOutOfChoice") {
            OnOutsideMode(name == "CutOutOfChoice");
        } else if (name == "optImportALL" || name == "optImportSimple") {
            OnSelectionMode(name == "optImportALL" ? kAllPictures : kWholePages);
        }
    } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED && m_bInitDone) {
        // Moves during the drag only update the display; the release is what may ask the user and
        // settle the common frame.
        if (name == "sldexHor" || name == "sldexVer") OnSliderMoved(msg.wParam == UIEVENT_BUTTONUP);
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && m_bInitDone) {
        if (name == "ProCut_Picid") {
            GoToTypedPicture();
        } else if (std::find(m_vecEdits.begin(), m_vecEdits.end(), msg.pSender) != m_vecEdits.end()) {
            // Leaving any of the four boxes re-reads all of them, because together they describe
            // one frame.
            OnBaselineEdited();
        }
    } else {
        WindowImplBase::Notify(msg);
    }
}

void CProCutWindow::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    if (name == "closebtn") {
        Close(2);
    } else if (name == "ProCutButtonOK") {
        StartBatch();
    } else if (name == "btnPlayVideo") {
        OpenTutorialPage(TutorialPageUrl(1, g_bInternationalEdition != 0));
    } else if (name == "ProCut_First" || name == "ProCut_Preview" || name == "ProCut_Nextview" ||
               name == "ProCut_Last") {
        Navigate(name);
    }
}

// ---- Initialisation -----------------------------------------------------------------

ImageControlEx2* CProCutWindow::AddView(LPCTSTR panelName) {
    // The view floats so that LayoutView can place it by coordinates. Once added, it belongs to
    // the panel's container, and the returned pointer is only for use.
    auto* view = new ImageControlEx2(this);
    view->SetAttribute("float", "true");
    view->SetAttribute("pos", "20,0,0,0");
    view->SetAttribute("bordersize", "1");
    view->SetAttribute("bordercolor", "#00000000");
    if (CControlUI* panel = m_PaintManager.FindControl(panelName))
        if (auto* box = static_cast<CContainerUI*>(panel->GetInterface("Container"))) box->Add(view);
    return view;
}

void CProCutWindow::OnWindowInit() {
    auto find = [this](LPCTSTR name) { return m_PaintManager.FindControl(name); };
    m_pPanel = find("imgpanel1");
    CControlUI* layout = find("verlayout1");
    // GetInterface gives null for a control of another type, so the check below catches both a
    // missing and a wrongly typed control.
    m_pLayout = layout ? static_cast<CVerLayoutUIProCut*>(layout->GetInterface("VerLayoutUIProCut")) : nullptr;
    m_pHor = find("sldexHor") ? static_cast<CSliderExUI*>(find("sldexHor")->GetInterface("SliderEx")) : nullptr;
    m_pVer = find("sldexVer") ? static_cast<CSliderExUI*>(find("sldexVer")->GetInterface("SliderEx")) : nullptr;
    // The order matters: Boxes lists the texts in it and WriteBaselines puts them back by index.
    for (LPCTSTR name : {"Edit_left_up", "Edit_left_down", "Edit_left_left", "Edit_left_right"})
        m_vecEdits.push_back(find(name) ? static_cast<CEditUI*>(find(name)->GetInterface("Edit")) : nullptr);
    // The rest of the class uses these pointers mostly without checks, so the window closes here
    // if one is null. m_bInitDone then stays false.
    if (!m_pPanel || !m_pLayout || !find("verlayout2") || !find("imgpanel2") || !find("txt_info") || !m_pHor ||
        !m_pVer || std::count(m_vecEdits.begin(), m_vecEdits.end(), nullptr)) {
        LOG_ERROR("Skin [%s] lacks controls of the window", GetSkinFile().c_str());
        Close(2);
        return;
    }
    SelectOption("SinglePage", true, SelectNotice::Silent);
    SelectOption("ClearOutOfChoice", true, SelectNotice::Silent);
    m_bCutMode = false;
    m_pHor->SetSendMoveValue(1);
    m_pVer->SetSendMoveValue(1);
    SetText("Label_progress", " ");
    SetText("Label_InfoSrc2", " ");
    SetText("Label_InfoDes2", " ");
    if (CControlUI* q = find("btnQ")) q->SetToolTipImmediate(true);

    m_pView = AddView("imgpanel1");
    m_pView2 = AddView("imgpanel2");
    m_nSelectionMode = kAllPictures;
    ShowControl("imgpanel2", false);
    m_pPanel->SetFixedWidth(kPanelWidth);
    ShowControl("verSinglePage", true);
    for (LPCTSTR name : {"verMultiPage", "verMultiPageFreeMode", "MultiPageStyle"}) ShowControl(name, false);
    m_pView->SetHandleMask(0);

    // From here on pictures are known by their place in m_vecPaths, not by their place in the main
    // list. With checked {4, 7, 9} and no record for 7, entries 4 and 9 become pictures 0 and 1.
    for (int index : m_vecChecked) {
        ImageUnitCells record;
        if (!CopyFileRecord(index, &record)) continue;
        const int i = static_cast<int>(m_vecPaths.size());
        m_vecPaths.push_back(record.strFilePath);
        m_mapCutDatas[i] = ProCutData();
        // m_vecWholePages holds places in m_vecPaths, so they can index it and m_mapCutDatas
        // directly.
        if (!IsPagePairTitle(CPublicData::GetFileTitle(record.strFilePath))) m_vecWholePages.push_back(i);
    }
    if (m_vecWholePages.empty())
        if (CControlUI* simple = find("optImportSimple")) simple->SetEnabled(false);
    SetText("Label_progress", std::to_string(m_nCurrent) + "/" + std::to_string(m_vecPaths.size()));

    m_pView->SetFrameMargin(0);
    m_pView->SetNotifyWindow(m_hWnd, WM_PREVIEW_COMMAND_DONE);
    m_pFrame = new RubberBandControl;
    m_pFrame->SetNotifyWindow(m_hWnd, WM_CROP_FRAME_CHANGED);
    m_pFrame->SetFloat(true);
    m_pFrame->SetBorderSize(1);
    m_pFrame->SetBorderColor(kFrameColour);
    m_pFrame->SetMargin(0);
    m_pFrame->SetEdgeOnlyMode(1);
    m_pFrame->SetDragEnabled(0);
    // The frame becomes a child of the view; m_pFrame is kept to read and set its position.
    m_pView->Add(m_pFrame);
    m_pView->SetRubberBand(m_pFrame);
    m_pView->m_bFrameMode = 1;
    m_pLayout->SetFrameControl(m_pView);
    // The panel's size is read just below, so the layout has to reflect the fixed width set above
    // first.
    m_PaintManager.UpdateLayout();
    // Slider values are pixels of the panel: the display rectangle maps onto
    // the picture.
    const RECT panel = m_pPanel->GetPos();
    // A panel laid out 460 pixels wide gives the horizontal slider the range 0 to 460.
    m_pHor->SetMinValue(0);
    m_pHor->SetMaxValue(RectWidth(panel));
    m_pVer->SetMinValue(0);
    m_pVer->SetMaxValue(RectHeight(panel));

    // Set before the first ShowPicture, because OnPictureShown ignores reports until then.
    m_bInitDone = true;
    // With no picture, the code below must not run: ShowPicture would index an empty list.
    if (m_vecPaths.empty()) {
        ShowPosition(0, 0, false);
        UpdateInfoLabels();
        return;
    }
    ShowPicture(0);
    SetText("ProCut_Picid", "1");
    ShowPosition(1, static_cast<int>(m_vecPaths.size()), false);
}

// ---- Pictures -----------------------------------------------------------------------

void CProCutWindow::ShowPicture(int index) {
    // Callers that leave a picture store its frame first: m_nCurrent changes here, and
    // StoreCurrentFrame does nothing once m_bLoading is set.
    Enable(kNavigation, false);
    m_nCurrent = index;
    m_bLoading = true;
    const RECT panel = m_pPanel->GetPos();
    m_pView->SetVisible(true);
    m_pView->SetImageFile(m_vecPaths[static_cast<std::size_t>(index)], RectWidth(panel), RectHeight(panel), 0);
    m_pView->SetPendingCommand(6);
    LayoutView();
    UpdateInfoLabels();
    if (m_pView->GetViewImageWidth() <= 0) {
        // Nothing to paint, so no report comes.
        m_bLoading = false;
        Enable(kNavigation, true);
    }
}

void CProCutWindow::LayoutView() {
    const RECT panel = m_pPanel->GetPos();
    const int w0 = m_pView->GetViewImageWidth();
    const int h0 = m_pView->GetViewImageHeight();
    // Without a loaded image the view shrinks to an empty rectangle.
    if (w0 <= 0 || h0 <= 0) {
        m_pView->SetPos(RECT{});
        return;
    }
    const SIZE fit = FitSize(w0, h0, RectWidth(panel), RectHeight(panel));
    // With a panel from 0 to 460 and a fitted width of 400, right is 230 + 200 - 4 = 426 and left
    // is 26. With a fitted width of 460, right is 456 and left would be -4, so it is held at 0 and
    // the view covers 0 to 460.
    const int right = static_cast<int>(panel.left) + RectWidth(panel) / 2 + static_cast<int>(fit.cx) / 2 - kViewInset;
    const int bottom = static_cast<int>(panel.top) + RectHeight(panel) / 2 + static_cast<int>(fit.cy) / 2 - kViewInset;
    // A picture that fills the panel stays inside it.
    const int left = std::max(static_cast<int>(panel.left), right - static_cast<int>(fit.cx));
    const int top = std::max(static_cast<int>(panel.top), bottom - static_cast<int>(fit.cy));
    // The far edges are counted from left and top again, so the view keeps its fitted size even
    // when those were held at the panel's edge.
    m_pView->SetPos(MakeRect(left, top, left + static_cast<int>(fit.cx), top + static_cast<int>(fit.cy)));
    m_pView->Invalidate();
}

void CProCutWindow::OnPictureShown() {
    // Later reports for the same picture are ignored, so they can't reset sliders or frame.
    if (!m_bInitDone || !m_bLoading) return;
    const RECT picture = Picture();
    if (!IsEmptyRect(picture)) {
        const RECT display = Display();
        // The sliders first span the whole displayed picture, because the two range calls below
        // read their values. Only afterwards do they move to the baselines.
        SetSliders(display);
        m_pHor->SetValue1Range(m_pHor->GetValue1(), m_pHor->GetThumbValue());
        m_pVer->SetValue1Range(m_pVer->GetValue1(), m_pVer->GetThumbValue());
        const RECT frame = Intersect(BaselineFrame(), picture);
        const RECT thumbs = PictureToSlider(frame);
        // If the baselines leave nothing inside this picture, the sliders stay at the whole
        // picture.
        SetSliders(IsEmptyRect(thumbs) ? display : thumbs);
        PlaceCropFrame();
        // Taken from the boxes without clipping, because OnSliderMoved and OnBaselineEdited
        // compare it with BaselineFrame to see whether anything changed.
        m_rcCommon = BaselineFrame();
    }
    // Reached for an empty picture as well, so navigation is released in that case too.
    UpdateInfoLabels();
    m_bLoading = false;
    Enable(kNavigation, true);
}

// position counts from 1 within the current selection mode; 0 of 0 stands for nothing to show.
void CProCutWindow::ShowPosition(int position, int count, bool fullWidth) {
    SetText("ProCut_Picid", std::to_string(position));
    SetText("txt_info", PositionText(fullWidth ? "（%d/%d）" : "(%d/%d)", position, count));
}

void CProCutWindow::Navigate(const CDuiString& name) {
    if (m_bLoading) return;
    // order maps positions to picture indexes. With whole pages {0, 3, 5} and picture 3 shown, pos
    // is 1; the next button gives target 2, which loads picture 5 and shows position 3 of 3.
    std::vector<int> order;
    if (m_nSelectionMode == kAllPictures) {
        for (int i = 0; i < static_cast<int>(m_vecPaths.size()); ++i) order.push_back(i);
    } else {
        order = m_vecWholePages;
    }
    const auto at = std::find(order.begin(), order.end(), m_nCurrent);
    // A current picture outside the list has no position to step from.
    if (order.empty() || at == order.end()) return;
    const int pos = static_cast<int>(at - order.begin());
    const int last = static_cast<int>(order.size()) - 1;
    int target = pos;
    if (name == "ProCut_First") target = 0;
    if (name == "ProCut_Preview") target = std::max(0, pos - 1);
    if (name == "ProCut_Nextview") target = std::min(last, pos + 1);
    if (name == "ProCut_Last") target = last;
    // At either end the target is clamped to pos, and the picture is not loaded again.
    if (target == pos) return;
    StoreCurrentFrame();
    ShowPicture(order[static_cast<std::size_t>(target)]);
    ShowPosition(target + 1, static_cast<int>(order.size()));
}

void CProCutWindow::GoToTypedPicture() {
    CControlUI* box = m_PaintManager.FindControl("ProCut_Picid");
    if (!box || m_bLoading) return;
    const std::vector<int>& whole = m_vecWholePages;
    const int count =
        m_nSelectionMode == kAllPictures ? static_cast<int>(m_vecPaths.size()) : static_cast<int>(whole.size());
    const std::string text = box->GetText();
    // Only plain digits count as a number; empty text, signs and spaces give n = -1 and bring the
    // old number back.
    const bool number = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    const int n = number ? CutBoxNumber(text) - 1 : -1;
    int position = 0;
    if (m_nSelectionMode == kAllPictures) {
        position = m_nCurrent;
    } else {
        const auto at = std::find(whole.begin(), whole.end(), m_nCurrent);
        // If the current picture is not in the list, position is -1 and the box falls back to 0.
        position = at == whole.end() ? -1 : static_cast<int>(at - whole.begin());
    }
    if (n < 0 || n >= count) {
        // Outside the range: the current number again.
        SetText("ProCut_Picid", std::to_string(position + 1));
        return;
    }
    // Losing focus without a new number must not reload the picture.
    if (n == position) return;
    StoreCurrentFrame();
    // In whole-page mode n is a position, not a picture index: typing 3 with whole pages {0, 3, 5}
    // opens picture 5.
    ShowPicture(m_nSelectionMode == kAllPictures ? n : whole[static_cast<std::size_t>(n)]);
    ShowPosition(n + 1, count);
}

void CProCutWindow::OnSelectionMode(int mode) {
    // Set first, because UpdateInfoLabels below depends on the mode.
    m_nSelectionMode = mode;
    if (mode == kAllPictures) {
        m_pView->SetVisible(true);
        // The picture stays and only its number changes: picture 5 of whole pages {0, 3, 5} was
        // number 3 and becomes number 6.
        ShowPosition(m_nCurrent + 1, static_cast<int>(m_vecPaths.size()));
        UpdateInfoLabels();
        return;
    }
    if (m_vecWholePages.empty()) {
        ShowPosition(0, 0);
        m_pView->SetVisible(false);
        UpdateInfoLabels();
        return;
    }
    StoreCurrentFrame();
    // The current picture may be no whole page, so this mode starts at the first one.
    ShowPicture(m_vecWholePages.front());
    ShowPosition(1, static_cast<int>(m_vecWholePages.size()));
}

void CProCutWindow::OnBaselineMode(bool marginMode) {
    // The frame stays; the baselines are written the other way.
    const RECT frame = FrameFromBaselines(Picture(), Boxes(), !marginMode);
    WriteBaselines(frame, marginMode);
    if (m_pLayout) m_pLayout->ShowCenterMark(marginMode ? 0 : 1);
    ShowControl("rightCenterIcon", !marginMode);
    UpdateInfoLabels();
}

void CProCutWindow::OnOutsideMode(bool cutMode) {
    m_bCutMode = cutMode;
    m_pView->SetOutsideMode(cutMode ? 1 : 0);
    UpdateInfoLabels();
}

// ---- The run ------------------------------------------------------------------------

ProCutOptions CProCutWindow::CurrentOptions() const {
    ProCutOptions options;
    options.boxes = Boxes();
    options.bMarginMode = IsSelected("optExportCut");
    options.bCutMode = IsSelected("CutOutOfChoice");
    return options;
}

// Disables what could change the picture, frame or options during the run, closebtn included.
// StartBatch stores the current frame before calling this.
void CProCutWindow::LockControlsForBatch() {
    Enable({"ProCutButtonOK", "closebtn",        "ProCut_Last",    "ProCut_First",     "imgpanel1",
            "Edit_left_up",   "Edit_left_down",  "Edit_left_left", "Edit_left_right",  "SinglePage",
            "SinglePage2",    "BookPage",        "BookPage2",      "ClearOutOfChoice", "CutOutOfChoice",
            "ProCut_Preview", "ProCut_Nextview", "ProCut_Picid",   "verlayout1",       "verlayout2"},
           false);
    m_pFrame->SetVisible(false);
    for (ImageControlEx2* view : {m_pView, m_pView2}) {
        view->m_bRedraw = 0;
        view->SetEnabled(false);
    }
    if (auto* bar = static_cast<CProgressUI*>(m_PaintManager.FindControl("MProgressCtrl"))) bar->SetValue(0);
}

void CProCutWindow::StartBatch() {
    // A second start is refused, and so is one during a load, when the current picture's frame is
    // not yet in place.
    if (m_run.IsStarted() || m_bLoading) return;
    // Brings the shown picture's entry up to date with its frame and view rectangle before the
    // entries are copied.
    StoreCurrentFrame();
    LockControlsForBatch();
    // The snapshot the worker takes: pictures, their frames and the options.
    std::vector<std::string> paths;
    std::vector<ProCutData> cuts;
    // Path and frame are added together, so cuts[i] belongs to paths[i]. With whole pages {0, 3,
    // 5}, the run's index 1 is picture 3.
    auto add = [&](int i) {
        paths.push_back(m_vecPaths[static_cast<std::size_t>(i)]);
        cuts.push_back(m_mapCutDatas[i]);
    };
    if (m_nSelectionMode == kAllPictures) {
        for (int i = 0; i < static_cast<int>(m_vecPaths.size()); ++i) add(i);
    } else {
        for (int i : m_vecWholePages) add(i);
    }
    if (auto* bar = static_cast<CProgressUI*>(m_PaintManager.FindControl("MProgressCtrl")))
        bar->SetMaxValue(static_cast<int>(paths.size()));
    const ProCutOptions options = CurrentOptions();
    // The job holds its own cuts and options by value, so it reads neither m_mapCutDatas nor the
    // controls.
    StartRun(paths, [cuts, options](const std::string& path, std::size_t i, EmptyCutPrompt& prompt) {
        return CutProCutFile(path, cuts[i], options, prompt);
    });
}

// ---- Frames, sliders and baselines --------------------------------------------------

RECT CProCutWindow::Picture() const {
    // In the image's own pixels, starting at 0,0, so right and bottom are its width and height. An
    // empty result means no picture, which callers test before converting frames.
    const int w = m_pView->GetImageWidth();
    const int h = m_pView->GetImageHeight();
    return w > 0 && h > 0 ? MakeRect(0, 0, w, h) : RECT{};
}

// The area the shown picture takes up in slider units, worked out from the positions of view and
// panel. Conversions between sliders and picture go through it.
RECT CProCutWindow::Display() const {
    SliderRanges ranges;
    ranges.hMin = m_pHor->GetMinValue();
    ranges.hMax = m_pHor->GetMaxValue();
    ranges.vMin = m_pVer->GetMinValue();
    ranges.vMax = m_pVer->GetMaxValue();
    return PreviewSpan(m_pView->GetPos(), m_pPanel->GetPos(), ranges);
}

// The thumb value is the first edge and value 1 the second, matching h1/h2 and v1/v2 in
// SetSliders; changing one method means changing the other. NormalizeRect puts the edges in order
// if the thumbs have crossed.
RECT CProCutWindow::SliderFrame() const {
    return NormalizeRect(ThumbsFromValues(m_pHor->GetThumbValue(), m_pHor->GetValue1(), m_pVer->GetThumbValue(),
                                          m_pVer->GetValue1(), m_pVer->GetMaxValue()));
}

void CProCutWindow::SetSliders(const RECT& sliderFrame) {
    const ThumbValues v = ValuesFromThumbs(sliderFrame, m_pVer->GetMaxValue());
    m_pHor->SetThumbValue(v.h1);
    m_pHor->SetValue1(v.h2);
    m_pVer->SetThumbValue(v.v1);
    m_pVer->SetValue1(v.v2);
    m_pHor->Invalidate();
    m_pVer->Invalidate();
}

RECT CProCutWindow::PictureToSlider(const RECT& frame) const {
    return PictureRectToThumbs(frame, Picture(), Display(), m_pView->GetScale());
}

CutBoxes CProCutWindow::Boxes() const {
    CutBoxes boxes;
    for (CEditUI* edit : m_vecEdits)
        if (edit) boxes.push_back(CutBox{edit->GetName(), edit->GetText()});
    return boxes;
}

// Reads the boxes by the option selected now. The result may reach beyond the picture, so it is
// intersected with it before it is turned into slider positions.
RECT CProCutWindow::BaselineFrame() const { return FrameFromBaselines(Picture(), Boxes(), IsSelected("optExportCut")); }

void CProCutWindow::WriteBaselines(const RECT& frame, bool marginMode) {
    // Starts from the present boxes so that each entry keeps its control's name; the new texts
    // then go back by index.
    CutBoxes boxes = Boxes();
    BaselinesFromFrame(frame, Picture(), marginMode, boxes);
    for (std::size_t i = 0; i < boxes.size() && i < m_vecEdits.size(); ++i)
        m_vecEdits[i]->SetText(boxes[i].text.c_str());
}

void CProCutWindow::PlaceCropFrame() {
    const ProCutData& cut = CutOfCurrent();
    // A picture with its own frame gets that one back, whatever the sliders say. The others follow
    // the sliders.
    const RECT place = cut.bIndividual ? cut.rcFrame : SliderFrameToWindow(SliderFrame(), Display(), m_pView->GetPos());
    m_pFrame->SetPos(place);
    m_pFrame->NeedUpdate();
    m_pView->Invalidate();
}

void CProCutWindow::StoreCurrentFrame() {
    // During a load m_nCurrent already names the new picture while the frame is still the old
    // one's, so storing would file it under the wrong picture.
    if (m_bLoading || IsEmptyRect(Picture())) return;
    ProCutData& cut = CutOfCurrent();
    const RECT at = m_pFrame->GetPos();
    // A frame counts as individual only if it differs from where the sliders would put it. If they
    // give 50,40,300,400 and it was dragged to 60,40,300,400, the flag is 1; dragged back exactly,
    // it is 0 again.
    cut.bIndividual = at == SliderFrameToWindow(SliderFrame(), Display(), m_pView->GetPos()) ? 0 : 1;
    cut.rcFrame = at;
    // rcFrame is in window pixels, so the view's rectangle is kept with it to relate it to the
    // picture.
    cut.rcView = m_pView->GetPos();
}

bool CProCutWindow::AskBaselineChange() {
    bool tick = false;
    const int code = ShowMessageDialogEx(m_hWnd, "基准线的调整，会对所有页面生效（单独调整页面除外）请确认？", "",
                                         "下次不再提示", tick, MSG_ICON_QUESTION, 1);
    // The tick counts even when the change is declined, and lasts as long as this window.
    if (tick) m_bNoBaselinePrompt = 1;
    // Any result but 2 accepts the change.
    return code != 2;
}

void CProCutWindow::OnSliderMoved(bool released) {
    const RECT picture = Picture();
    if (IsEmptyRect(picture) || m_bLoading) return;
    // During a drag each move rewrites the boxes but leaves m_rcCommon alone. On release, e
    // therefore holds the dragged frame and m_rcCommon the last settled one.
    const RECT e = BaselineFrame();
    const RECT s = SliderFrame();
    if (released && !m_bNoBaselinePrompt) {
        // A release that changed nothing asks nothing.
        if (e == m_rcCommon) return;
        if (!AskBaselineChange()) {
            // Declined: boxes, sliders and frame return to m_rcCommon. If its left edge was 0 and
            // the drag had written 100, the boxes go back to 0.
            WriteBaselines(m_rcCommon, IsSelected("optExportCut"));
            const RECT back = PictureToSlider(Intersect(m_rcCommon, picture));
            SetSliders(IsEmptyRect(back) ? Display() : back);
            PlaceCropFrame();
            UpdateInfoLabels();
            return;
        }
    }
    SetSliders(s);
    PlaceCropFrame();
    const RECT t = SliderFrameToPicture(s, Display(), picture, m_pView->GetScale());
    // The thumbs enclose no part of the picture, so the sliders return to the frame the boxes
    // still hold.
    if (IsEmptyRect(t)) {
        const RECT back = PictureToSlider(Intersect(e, picture));
        SetSliders(IsEmptyRect(back) ? Display() : back);
        PlaceCropFrame();
    } else {
        WriteBaselines(t, IsSelected("optExportCut"));
        // Only a release settles the new frame; doing it on every move would lose the one to
        // return to when the user declines.
        if (released) m_rcCommon = t;
    }
    UpdateInfoLabels();
}

void CProCutWindow::OnBaselineEdited() {
    const RECT picture = Picture();
    if (IsEmptyRect(picture) || m_bLoading) return;
    const RECT typed = BaselineFrame();
    // Leaving a box without a change must not ask the user.
    if (typed == m_rcCommon) return;
    // Edges typed in reverse are put in order and those outside are trimmed: in a picture 1000
    // wide, a right edge of 1200 becomes 1000.
    const RECT f = Intersect(NormalizeRect(typed), picture);
    // Nothing left, or declined: the sliders decide (the baselines follow them).
    if (IsEmptyRect(f) || (!m_bNoBaselinePrompt && !AskBaselineChange())) {
        // Passing false keeps the user from being asked again and leaves m_rcCommon as it was.
        OnSliderMoved(false);
        return;
    }
    // The clipped frame is written back, so the boxes may show other numbers than those typed.
    WriteBaselines(f, IsSelected("optExportCut"));
    const RECT thumbs = PictureToSlider(f);
    SetSliders(IsEmptyRect(thumbs) ? Display() : thumbs);
    PlaceCropFrame();
    // Records what the boxes now stand for, so that the next loss of focus finds no change.
    m_rcCommon = f;
    UpdateInfoLabels();
}

void CProCutWindow::OnFrameReleased(RubberBandControl*) {
    if (m_bLoading || IsEmptyRect(Picture())) return;
    // A release at the stored position is no drag and leaves the entry alone.
    if (m_pFrame->GetPos() == CutOfCurrent().rcFrame) return;
    StoreCurrentFrame();
    UpdateInfoLabels();
}

void CProCutWindow::UpdateInfoLabels() {
    const RECT picture = Picture();
    // In whole-page mode without whole pages a picture may still be loaded but hidden, so the mode
    // is checked as well as the picture.
    const bool none = (m_nSelectionMode == kWholePages && m_vecWholePages.empty()) || IsEmptyRect(picture);
    // Returning here also keeps the last line from indexing an empty m_vecPaths.
    if (none) {
        SetText("Label_InfoSrc1Temp", " ");
        SetText("Label_InfoDes1Temp", " ");
        SetText("labFileName", " ");
        return;
    }
    SetText("Label_InfoSrc1Temp", SizeText(picture.right, picture.bottom));
    // Unless the outside is cut off, the result keeps the full size of the picture.
    if (!IsSelected("CutOutOfChoice")) {
        SetText("Label_InfoDes1Temp", SizeText(picture.right, picture.bottom));
    } else {
        // Uses the stored frame with the same options the run would get, clipped to the picture. A
        // frame from 100 to 700 across and 50 to 850 down shows as 600*800.
        const RECT f = Intersect(ProCutFrameRect(picture, m_mapCutDatas[m_nCurrent], CurrentOptions()), picture);
        // A frame that misses the picture altogether is shown as 1*1.
        SetText("Label_InfoDes1Temp", IsEmptyRect(f) ? "1*1" : SizeText(RectWidth(f), RectHeight(f)));
    }
    SetText("labFileName", CPublicData::GetFileName(m_vecPaths[static_cast<std::size_t>(m_nCurrent)]));
}
