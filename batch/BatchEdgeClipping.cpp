/*
 * Shows checked files as pairs of book pages, lets the user set cut lines on them and starts the
 * run that cuts the files. The lines live in the text boxes as picture pixels and are shared by
 * the pairs; sliders hold the same lines in panel pixels, and a frame over each preview shows the
 * result. Moving a thumb rewrites the boxes, typing in a box moves the thumbs, and both then place
 * the frames. A frame dragged by hand belongs to its page alone and is kept in m_mapCutDatas.
 * Showing a page only starts the loading; OnPreviewShown completes each side, and navigation stays
 * off until both are done.
 */
#include "batch/BatchEdgeClipping.h"

#include "batch/PopProCutDialog.h"
#include "canvas/ImageControlEx2.h"
#include "canvas/RubberBandControl.h"
#include "core/ConctrlIni.h"
#include "core/FileListAccess.h"
#include "core/Globals.h"
#include "core/JpegResolution.h"
#include "core/LanguageXml.h"
#include "core/LogWriter.h"
#include "core/ProgramMessages.h"
#include "core/PublicData.h"
#include "core/QueueWork.h"
#include "core/SystemHelpers.h"
#include "core/startup/StartupWindows.h"
#include "core/ui/DcDrawing.h"
#include "core/ui/MsgDialog.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/VerLayoutUIProCut.h"
#include "platform/win/WinMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Put into the two outer boxes when their group is switched off; the other boxes get "0" instead.
constexpr const char* kNoCut = "--";
constexpr int kShortLabelWidth = 225;
constexpr int kShortLabelHeight = 22;  // one line of the skin's font
constexpr DWORD kFrameColour = 0xFF808080;

const std::vector<LPCTSTR> kNavigation = {"ProCut_First", "ProCut_Preview", "ProCut_Nextview", "ProCut_Last"};
// The controls switched together with chkHorOutSide. Unlike the two groups below, this one has no
// choice between clearing and cutting.
const std::vector<LPCTSTR> kOuterControls = {"EditL_Left", "EditR_Right", "labLL", "labRR", "labLL_px", "labRR_px"};
const std::vector<LPCTSTR> kMiddleControls = {"ClearOutOfChoiceMiddle",
                                              "CutOutOfChoiceMiddle",
                                              "EditL_Right",
                                              "EditR_Left",
                                              "labLR",
                                              "labRL",
                                              "labLR_px",
                                              "labRL_px"};
const std::vector<LPCTSTR> kVerticalControls = {"ClearOutOfChoiceVer",
                                                "CutOutOfChoiceVer",
                                                "EditVerCut_Top",
                                                "EditVerCut_Bottom",
                                                "labT",
                                                "labB",
                                                "labT_px",
                                                "labB_px"};

// The format must take exactly two ints. Two numbers with a few signs between them fit in 64
// bytes, and snprintf would cut off anything longer.
std::string Format(const char* format, int a, int b) {
    char text[64];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

// All four edges at 0 stands for "no result" or "no picture" in this window. A merely empty
// rectangle such as 5,5,5,9 is not zero.
bool IsZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// The stored picture size of a list record, its header's when none is stored.
SIZE StoredPictureSize(int index, const std::string& path) {
    ImageUnitCells record;
    // A stored size spares opening the file. An index that no longer exists or a size of 0 falls
    // through to the JPEG header, and if that fails too the result is 0 x 0, which
    // ComputeViewScale skips.
    if (CopyFileRecord(index, &record) && record.nWidth > 0 && record.nHeight > 0) {
        return SIZE{record.nWidth, record.nHeight};
    }
    int w = 0;
    int h = 0;
    if (ReadJpegHeaderSize(path, &w, &h)) {
        return SIZE{w, h};
    }
    return SIZE{0, 0};
}

}  // namespace

CBatchEdgeClipping::CBatchEdgeClipping(std::vector<int> checked)
    : CCutWindowBase({0, &g_nShowEdgeClippingDetail, "ShowEdgeClippingDetail"}),
      m_vecCheckedIndexes(std::move(checked)) {
    // The two sides are built alike; this flag is what CutOf, LayoutPreviews and UpdateInfoLabels
    // use to tell them apart.
    m_right.right = true;
}

// Ends the run while the members of this class still exist.
CBatchEdgeClipping::~CBatchEdgeClipping() { StopRun(); }

LPCTSTR CBatchEdgeClipping::GetWindowClassName() const { return "CBatchEdgeClipping"; }
CDuiString CBatchEdgeClipping::GetSkinFile() { return "BatchEdgeClipping.xml"; }

// ---- Notifications ----------------------------------------------------------------

void CBatchEdgeClipping::Notify(TNotifyUI& msg) {
    // Some notifications may come without a sender; they get an empty name and match none of the
    // names below.
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        // The later branches also ask for m_bInitDone. Until the previews exist, changes reported
        // by the controls go to the base class and do not reach code that needs both sides set up.
        OnWindowInit();
    } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_bInitDone) {
        if (name == "chkHorOutSide" || name == "chkMiddleCut" || name == "chkVerCut") {
            OnCheckChanged(name);
        } else if (name == "ClearOutOfChoiceVer" || name == "CutOutOfChoiceVer" || name == "ClearOutOfChoiceMiddle" ||
                   name == "CutOutOfChoiceMiddle") {
            UpdateInfoLabels();
        }
    } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED && m_bInitDone) {
        if (name == "slidexHorLeft" || name == "slidexVerLeft") {
            // A button release is the end of a drag and may bring up the baseline question; other
            // changes count as steps of a drag still going on. Horizontal and vertical sliders
            // share the handler because it reads both.
            OnThumbMoved(m_left, msg.wParam == UIEVENT_BUTTONUP);
        } else if (name == "slidexHorRight" || name == "slidexVerRight") {
            OnThumbMoved(m_right, msg.wParam == UIEVENT_BUTTONUP);
        }
    } else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && m_bInitDone) {
        // Typed values are taken when the box loses the focus, so half-typed numbers are not
        // applied.
        if (name == "ProCut_Picid") {
            GoToTypedPage();
        } else {
            OnBoxEdited(msg.pSender);
        }
    } else {
        WindowImplBase::Notify(msg);
    }
}

void CBatchEdgeClipping::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender->GetName();
    if (name == "closebtn") {
        Close(2);
    } else if (name == "ProCutButtonOK") {
        StartBatch();
    } else if (name == "btnPlayVideo") {
        OpenTutorialPage(TutorialPageUrl(0, g_bInternationalEdition != 0));
    } else if (std::find(kNavigation.begin(), kNavigation.end(), name) != kNavigation.end()) {
        Navigate(name);
    }
}

// ---- Initialisation -----------------------------------------------------------------

void CBatchEdgeClipping::FindControls() {
    // A control that is absent or of another kind gives null here. OnWindowInit decides afterwards
    // which of them the window cannot do without.
    auto find = [this](LPCTSTR name) { return m_PaintManager.FindControl(name); };
    auto slider = [&](LPCTSTR name) {
        return static_cast<CSliderExUI*>(find(name) ? find(name)->GetInterface("SliderEx") : nullptr);
    };
    auto edit = [&](LPCTSTR name) {
        return static_cast<CEditUI*>(find(name) ? find(name)->GetInterface("Edit") : nullptr);
    };
    auto layout = [&](LPCTSTR name) {
        return static_cast<CVerLayoutUIProCut*>(find(name) ? find(name)->GetInterface("VerLayoutUIProCut") : nullptr);
    };
    m_left.panel = find("imgpanelLeft");
    m_right.panel = find("imgpanelRight");
    m_left.layout = layout("verlayoutLeft");
    m_right.layout = layout("verlayoutRight");
    m_left.hor = slider("slidexHorLeft");
    m_left.ver = slider("slidexVerLeft");
    m_right.hor = slider("slidexHorRight");
    m_right.ver = slider("slidexVerRight");
    // The order is outer edge, gutter edge, top, bottom on both sides, and SetBoxes writes by
    // position. Top and bottom are the same two controls in both lists, so editing one concerns
    // both pages.
    m_left.edits = {edit("EditL_Left"), edit("EditL_Right"), edit("EditVerCut_Top"), edit("EditVerCut_Bottom")};
    m_right.edits = {edit("EditR_Right"), edit("EditR_Left"), edit("EditVerCut_Top"), edit("EditVerCut_Bottom")};
}

// Builds a preview with its frame as a child and adds it to the side's panel. Frame and preview
// report to this window by different messages, one for a changed frame and one for a finished
// preview command.
void CBatchEdgeClipping::CreatePreview(Side& side) {
    auto* frame = new RubberBandControl;
    frame->SetNotifyWindow(m_hWnd, WM_CROP_FRAME_CHANGED);
    frame->SetFloat(true);
    frame->SetBorderSize(1);
    frame->SetBorderColor(kFrameColour);
    frame->SetMargin(0);
    frame->SetEdgeOnlyMode(1);
    frame->SetDragEnabled(0);
    auto* preview = new ImageControlEx2(this);
    preview->SetAttribute("float", "true");
    preview->SetAttribute("pos", "20,0,0,0");
    preview->SetAttribute("bordersize", "1");
    preview->SetAttribute("bordercolor", "#00000000");
    preview->Add(frame);
    preview->SetRubberBand(frame);
    preview->SetNotifyWindow(m_hWnd, WM_PREVIEW_COMMAND_DONE);
    preview->SetFrameMargin(0);
    preview->m_bFrameMode = 1;
    // Both masks start at 0, so no edge is active until OnWindowInit and the check boxes set their
    // bits.
    preview->SetHandleMask(0);
    preview->SetFrameEdgeMask(0);
    side.preview = preview;
    side.frame = frame;
    if (side.layout) side.layout->SetFrameControl(preview);
    if (side.panel) static_cast<CContainerUI*>(side.panel->GetInterface("Container"))->Add(preview);
}

void CBatchEdgeClipping::OnWindowInit() {
    FindControls();
    // The layouts are missing from this test on purpose of use: they are checked for null wherever
    // they are needed, while panels, sliders and boxes are used without a check from here on.
    if (!m_left.panel || !m_right.panel || !m_left.hor || !m_left.ver || !m_right.hor || !m_right.ver ||
        std::count(m_left.edits.begin(), m_left.edits.end(), nullptr) ||
        std::count(m_right.edits.begin(), m_right.edits.end(), nullptr)) {
        LOG_ERROR("Skin [%s] lacks controls of the window", GetSkinFile().c_str());
        Close(2);
        return;
    }
    // Size captions that fit one line get a fixed height of one line.
    const std::string face = g_strLanguage == "jpn" ? "MS Gothic" : IsWindowsXPorLater() ? "微软雅黑" : "";
    for (LPCTSTR name : {"Label_InfoDesLeft", "Label_InfoDesRight"}) {
        CControlUI* label = m_PaintManager.FindControl(name);
        // A caption of 224 pixels gets the one-line height, one of 225 keeps the height from the
        // skin.
        if (label && MeasureTextWidth(nullptr, label->GetDisplayText(), face, 12) < kShortLabelWidth)
            label->SetFixedHeight(kShortLabelHeight);
    }
    CreatePreview(m_left);
    CreatePreview(m_right);
    // Bit 4 is the left edge, bit 8 the right one and 3 covers top and bottom. The outer edge is
    // thus 4 on the left page and 8 on the right page.
    m_left.preview->SetFrameEdgeMask(4);
    m_right.preview->SetFrameEdgeMask(8);
    // The panel rectangles read below for the view scale and the slider ranges are valid only
    // after this layout pass.
    m_PaintManager.UpdateLayout();

    std::vector<CheckedFile> files;
    // Indexes whose record is gone from the list are left out before the pairs are formed.
    for (int index : m_vecCheckedIndexes) {
        ImageUnitCells record;
        if (CopyFileRecord(index, &record)) files.push_back(CheckedFile{record.strFilePath, index});
    }
    m_vecBookPages = BuildBookPages(files);
    if (m_vecBookPages.empty()) {
        ShowMessageDialog(m_hWnd, "没有找到书籍图片，请重新选择文件！");
        Close(2);
        return;
    }
    // The smallest width and height, in picture pixels, that a cut may leave. Values below 1 are
    // replaced by 100, since a limit of 0 would let an empty cut through.
    m_nMinLimit = g_ConctrlIni.ReadIniInt("SettingInfo", "EdgeClippingMinLimit", 100);
    if (m_nMinLimit < 1) m_nMinLimit = 100;
    ComputeViewScale();
    for (std::size_t i = 0; i < m_vecBookPages.size(); ++i) m_mapCutDatas[static_cast<int>(i)] = EdgeCutDatas();
    for (Side* side : {&m_left, &m_right}) {
        // Slider values are pixels of the panel: the span maps onto the picture.
        const RECT panel = side->panel->GetPos();
        side->hor->SetMinValue(0);
        side->hor->SetMaxValue(RectWidth(panel));
        side->ver->SetMinValue(0);
        side->ver->SetMaxValue(RectHeight(panel));
        side->hor->SetSendMoveValue(1);
        side->ver->SetSendMoveValue(1);
    }
    // Groups switched off by the skin start disabled.
    Enable(kOuterControls, IsSelected("chkHorOutSide"));
    Enable(kMiddleControls, IsSelected("chkMiddleCut"));
    Enable(kVerticalControls, IsSelected("chkVerCut"));
    // Set before the first page is shown, because OnPreviewShown returns at once while it is false
    // and navigation would then stay disabled.
    m_bInitDone = true;
    ShowPage(0);
    UpdateThumbStates();
}

// Finds one scale for the whole book, the smallest that any page needs, so pages of a pair keep
// their true relation in size. With a panel of 600 x 800, a page of 2448 x 3264 needs 0.245 and
// one of 3000 x 3264 needs 0.2; 0.2 is used. It starts at 1, so small pages are not enlarged by
// it.
void CBatchEdgeClipping::ComputeViewScale() {
    const RECT panel = m_left.panel->GetPos();
    float scale = 1.0f;
    for (const BookPage& page : m_vecBookPages) {
        for (const auto& [index, path] :
             {std::pair{page.nLeftIndex, page.strLeft}, std::pair{page.nRightIndex, page.strRight}}) {
            const SIZE size = StoredPictureSize(index, path);
            // A page of unknown size has no say, and the divisions below are kept from a zero.
            if (size.cx <= 0 || size.cy <= 0) continue;
            scale = std::min({scale, static_cast<float>(RectWidth(panel)) / static_cast<float>(size.cx),
                              static_cast<float>(RectHeight(panel)) / static_cast<float>(size.cy)});
        }
    }
    m_fViewScale = scale;
}

// ---- Pages ------------------------------------------------------------------------

void CBatchEdgeClipping::LoadPagePair(int page) {
    // Loads both sides of the page and counts those that will report back. OnPreviewShown counts
    // them down again, so a side without a picture must not be counted.
    const BookPage& pair = m_vecBookPages[static_cast<std::size_t>(page)];
    m_nPreviewsPending = 0;
    for (auto [side, path] : {std::pair{&m_left, pair.strLeft}, std::pair{&m_right, pair.strRight}}) {
        const RECT panel = side->panel->GetPos();
        // A book page may lack one side; loading an empty path clears the picture of the pair
        // before.
        if (path.empty())
            side->preview->SetImageFile("", 0, 0, 0);
        else
            side->preview->SetImageFile(path, RectWidth(panel), RectHeight(panel), 0);
    }
    // The shared scale matters only when two pictures stand side by side. A lone page keeps the
    // scale that fitted it to its panel.
    const bool both = m_left.preview->GetImageWidth() > 0 && m_right.preview->GetImageWidth() > 0;
    for (Side* side : {&m_left, &m_right}) {
        if (side->preview->GetImageWidth() <= 0) continue;
        // Pages of one size already have the shared scale: no second resize.
        if (both && std::fabs(side->preview->GetScale() - m_fViewScale) > 1e-6f) side->preview->SetScale(m_fViewScale);
        // The command is what makes the preview report when it is finished, and that report leads
        // to OnPreviewShown.
        side->preview->SetPendingCommand(6);
        ++m_nPreviewsPending;
    }
}

// Places each preview against the gutter: the left page at the right end of its panel, the right
// page at the left end, so that the two meet like an open book. In height they are centred: 700 in
// a panel of 800 starts 50 below the top.
void CBatchEdgeClipping::LayoutPreviews() {
    for (Side* side : {&m_left, &m_right}) {
        const RECT panel = side->panel->GetPos();
        const int w = side->preview->GetViewImageWidth();
        const int h = side->preview->GetViewImageHeight();
        // A side with nothing loaded is hidden, so the preview of the page before does not stay on
        // show.
        if (w <= 0 || h <= 0) {
            side->preview->SetVisible(false);
            continue;
        }
        side->preview->SetVisible(true);
        const SIZE fit = FitSize(w, h, RectWidth(panel), RectHeight(panel));
        const int left = side->right ? static_cast<int>(panel.left) : static_cast<int>(panel.right - fit.cx);
        const int top = static_cast<int>(panel.top) + (RectHeight(panel) - static_cast<int>(fit.cy)) / 2;
        side->preview->SetPos(MakeRect(left, top, left + static_cast<int>(fit.cx), top + static_cast<int>(fit.cy)));
        side->preview->Invalidate();
    }
}

// Callers store the frames of the old pair first, because m_nCurPage decides where they go and is
// changed here.
void CBatchEdgeClipping::ShowPage(int page) {
    EnableNavigation(false);
    m_nCurPage = page;
    LoadPagePair(page);
    LayoutPreviews();
    UpdateInfoLabels();
    // With no picture on either side no report will come, so navigation is switched on here;
    // otherwise the user would be stuck on this page.
    if (m_nPreviewsPending == 0) EnableNavigation(true);
}

// Second half of ShowPage, run once for each side whose picture is ready.
void CBatchEdgeClipping::OnPreviewShown(ImageControlEx2* preview) {
    if (!m_bInitDone || (preview != m_left.preview && preview != m_right.preview)) return;
    Side& side = preview == m_left.preview ? m_left : m_right;
    // The frame's place at this moment is taken as the view of the whole picture. It has to be
    // read before SetupSidePreview moves the frame to the cut lines.
    CutOf(side).rcImageView = side.frame->GetPos();
    SetText("ProCut_Picid", std::to_string(m_nCurPage + 1));
    SetText("txt_info", PositionText("（%d/%d）", m_nCurPage + 1, static_cast<int>(m_vecBookPages.size())));
    SetupSidePreview(side);
    // The lines in the boxes become the agreed ones for this picture; a declined baseline change
    // returns to them.
    Committed(side) = BaselineRectFromEdits(Picture(side), Boxes(side));
    UpdateInfoLabels();
    if (m_nPreviewsPending > 0 && --m_nPreviewsPending == 0) EnableNavigation(true);
}

// ProCut_Preview goes one page back and ProCut_Nextview one forward. At either end the call
// returns before anything is stored or loaded again.
void CBatchEdgeClipping::Navigate(const CDuiString& name) {
    const int last = static_cast<int>(m_vecBookPages.size()) - 1;
    int target = m_nCurPage;
    if (name == "ProCut_First" || name == "ProCut_Preview") {
        if (m_nCurPage == 0) return;
        target = name == "ProCut_First" ? 0 : m_nCurPage - 1;
    } else {
        if (m_nCurPage >= last) return;
        target = name == "ProCut_Last" ? last : m_nCurPage + 1;
    }
    // Must come before ShowPage, which changes the page that StorePageFrames writes to.
    StorePageFrames();
    ShowPage(target);
}

void CBatchEdgeClipping::GoToTypedPage() {
    CControlUI* box = m_PaintManager.FindControl("ProCut_Picid");
    if (!box) return;
    const std::string text = box->GetText();
    const int n = CutBoxNumber(text);
    // Digits and spaces only. For a book of 12 pages "12" is taken, while "1a", "0", "13" and an
    // empty box are replaced by the number of the current page.
    const bool number = !text.empty() && text.find_first_not_of("0123456789 ") == std::string::npos;
    if (!number || n < 1 || n > static_cast<int>(m_vecBookPages.size())) {
        SetText("ProCut_Picid", std::to_string(m_nCurPage + 1));
        return;
    }
    if (n - 1 == m_nCurPage) return;
    StorePageFrames();
    ShowPage(n - 1);
}

// ---- The run ------------------------------------------------------------------------

EdgeClipOptions CBatchEdgeClipping::CurrentOptions() const {
    // Gathers what the run and the size captions need from the controls. A direction is cut off
    // only if its group is on and its cut choice is selected; a group that is off gives false just
    // like the clearing choice.
    EdgeClipOptions options;
    options.bMiddleCut = IsSelected("chkMiddleCut") && IsSelected("CutOutOfChoiceMiddle");
    options.bVerticalCut = IsSelected("chkVerCut") && IsSelected("CutOutOfChoiceVer");
    options.leftBoxes = Boxes(m_left);
    options.rightBoxes = Boxes(m_right);
    return options;
}

// Switches off whatever could change the cut data or close the window during the run, including
// the close button, and sets the progress bar back to 0.
void CBatchEdgeClipping::LockControlsForBatch() {
    Enable({"ProCutButtonOK", "closebtn", "ProCut_Picid", "chkHorOutSide", "chkMiddleCut", "chkVerCut"}, false);
    EnableNavigation(false);
    Enable(kOuterControls, false);
    Enable(kMiddleControls, false);
    Enable(kVerticalControls, false);
    for (Side* side : {&m_left, &m_right}) {
        side->frame->SetVisible(false);
        side->preview->m_bRedraw = 0;
        side->preview->SetEnabled(false);
        side->panel->SetEnabled(false);
        side->hor->SetEnabled(false);
        side->ver->SetEnabled(false);
    }
    if (auto* bar = static_cast<CProgressUI*>(m_PaintManager.FindControl("MProgressCtrl"))) bar->SetValue(0);
}

// Turns the state of the window into a list of files with their cuts and starts the run. A second
// call while a run is started does nothing.
void CBatchEdgeClipping::StartBatch() {
    // Frames dragged on this pair were stored when released.
    if (m_run.IsStarted()) return;
    LockControlsForBatch();
    // The worker works on a copy of what the window holds now.
    const std::map<std::string, EdgeCutData> work = BuildEdgeClipWorkList(m_vecBookPages, m_mapCutDatas);
    // Both vectors are filled in one loop, so cuts[i] belongs to paths[i]; the run's function
    // depends on it. The map holds a path once, so a file cannot be cut twice in one run.
    std::vector<std::string> paths;
    std::vector<EdgeCutData> cuts;
    for (const auto& [path, cut] : work) {
        paths.push_back(path);
        cuts.push_back(cut);
    }
    // The boxes and check marks are read here, before the run starts, so the worker needs no
    // access to the controls.
    const EdgeClipOptions options = CurrentOptions();
    // Captured by value, because the run goes on after this function has returned.
    StartRun(paths, [cuts, options](const std::string& path, std::size_t i, EmptyCutPrompt& prompt) {
        return CutEdgeClipFile(path, cuts[i], options, prompt);
    });
}

// ---- Helpers -------------------------------------------------------------------------

void CBatchEdgeClipping::EnableNavigation(bool enable) { Enable(kNavigation, enable); }

// The entry of the page on show. The index operator adds a default entry if there is none, so the
// reference is valid even for a page without data.
EdgeCutData& CBatchEdgeClipping::CutOf(const Side& side) {
    EdgeCutDatas& datas = m_mapCutDatas[m_nCurPage];
    return side.right ? datas.right : datas.left;
}

CutBoxes CBatchEdgeClipping::Boxes(const Side& side) const {
    CutBoxes boxes;
    for (CEditUI* edit : side.edits)
        if (edit) boxes.push_back(CutBox{edit->GetName(), edit->GetText()});
    return boxes;
}

// Writes by position and does not look at the names, so the list should come from Boxes of the
// same side.
void CBatchEdgeClipping::SetBoxes(Side& side, const CutBoxes& boxes) {
    for (std::size_t i = 0; i < side.edits.size() && i < boxes.size(); ++i)
        if (side.edits[i]) side.edits[i]->SetText(boxes[i].text.c_str());
}

// The picture in its own pixels with the origin at 0,0. A side without a loaded picture gives the
// zero rectangle, which callers test with IsZero.
RECT CBatchEdgeClipping::Picture(const Side& side) const {
    const int w = side.preview->GetImageWidth();
    const int h = side.preview->GetImageHeight();
    return w > 0 && h > 0 ? MakeRect(0, 0, w, h) : RECT{};
}

// The part of the slider ranges that lies over the picture. The preview is often smaller than its
// panel, so the ranges reach beyond the picture and thumb positions are cut down to this span.
RECT CBatchEdgeClipping::Span(const Side& side) const {
    SliderRanges ranges;
    ranges.hMin = side.hor->GetMinValue();
    ranges.hMax = side.hor->GetMaxValue();
    ranges.vMin = side.ver->GetMinValue();
    ranges.vMax = side.ver->GetMaxValue();
    return PreviewSpan(side.preview->GetPos(), side.panel->GetPos(), ranges);
}

// The horizontal slider's thumb is the left line and its second value the right one. The vertical
// pair is converted with the slider's maximum, and SetThumbs uses the same maximum for the way
// back.
RECT CBatchEdgeClipping::Thumbs(const Side& side) const {
    return ThumbsFromValues(side.hor->GetThumbValue(), side.hor->GetValue1(), side.ver->GetThumbValue(),
                            side.ver->GetValue1(), side.ver->GetMaxValue());
}

void CBatchEdgeClipping::SetThumbs(Side& side, const RECT& thumbs) {
    const ThumbValues v = ValuesFromThumbs(thumbs, side.ver->GetMaxValue());
    side.hor->SetThumbValue(v.h1);
    side.hor->SetValue1(v.h2);
    side.ver->SetThumbValue(v.v1);
    side.ver->SetValue1(v.v2);
    side.hor->Invalidate();
    side.ver->Invalidate();
}

// Where the thumbs belong according to the boxes. Refused moves use it to put the thumbs back.
RECT CBatchEdgeClipping::CutLineThumbs(const Side& side) const {
    return BaselineToThumbsRect(Boxes(side), Picture(side), Span(side), side.preview->GetScale());
}

// Slider units are panel pixels, so this is a shift without scaling. With a span starting at 100
// and a preview at 320, a thumb at 150 lies at 150 - 100 + 320 = 370 in the window.
RECT CBatchEdgeClipping::ThumbsInView(const Side& side, const RECT& t) const {
    const RECT span = Span(side);
    const RECT view = side.preview->GetPos();
    return MakeRect(static_cast<int>(t.left - span.left + view.left), static_cast<int>(t.top - span.top + view.top),
                    static_cast<int>(t.right - span.left + view.left),
                    static_cast<int>(t.bottom - span.top + view.top));
}

// ---- Cut lines, thumbs and frames -----------------------------------------------------

void CBatchEdgeClipping::PlaceFrameFromThumbs(Side& side) {
    // The frame follows the thumbs unless the page has a frame of its own; then the stored one is
    // shown and the thumbs have no effect on it.
    EdgeCutData& cut = CutOf(side);
    RECT place = ThumbsInView(side, Intersect(NormalizeRect(Thumbs(side)), Span(side)));
    if (cut.bIndividual == 1)
        place = cut.rcFrame;
    else if (!(place == cut.rcFrame))
        cut.rcFrame = place;
    side.frame->SetPos(place);
    side.frame->NeedUpdate();
    side.preview->Invalidate();
}

// Whether a page has its own frame is decided by comparison: a frame off the shared cut lines
// makes it individual, one lying exactly on them makes it follow the thumbs again.
void CBatchEdgeClipping::StoreSideFrame(Side& side) {
    EdgeCutData& cut = CutOf(side);
    const RECT at = side.frame->GetPos();
    cut.bIndividual = at == ThumbsInView(side, Intersect(NormalizeRect(Thumbs(side)), Span(side))) ? 0 : 1;
    cut.rcFrame = at;
}

void CBatchEdgeClipping::StorePageFrames() {
    if (IsPageLoading()) return;  // the frames of a pair not yet shown are not placed
    StoreSideFrame(m_left);
    StoreSideFrame(m_right);
}

void CBatchEdgeClipping::SetupSidePreview(Side& side) {
    // The thumbs are first put on the ends of the picture because the two range calls below take
    // their limits from the current values. Only then may they go to the cut lines; in the other
    // order a cut could not be widened again by dragging.
    const RECT span = Span(side);
    SetThumbs(side, span);
    side.hor->SetValue1Range(side.hor->GetValue1(), side.hor->GetThumbValue());
    side.ver->SetValue1Range(side.ver->GetValue1(), side.ver->GetThumbValue());
    const RECT lines = CutLineThumbs(side);
    // Without usable lines from the boxes, the thumbs stay at the ends of the picture.
    SetThumbs(side, IsZero(lines) ? span : lines);
    ParkUncheckedThumbs();
    const EdgeCutData& cut = CutOf(side);
    // A page adjusted earlier comes back with the frame stored for it.
    if (cut.bIndividual == 1) {
        side.frame->SetPos(cut.rcFrame);
        side.preview->Invalidate();
    } else {
        PlaceFrameFromThumbs(side);
    }
}

// Carries the thumbs of one side over into its frame and its boxes. The thumbs are first ordered
// and limited to the picture and written back in that form.
void CBatchEdgeClipping::ApplySideThumbs(Side& side) {
    const RECT span = Span(side);
    const RECT t = Intersect(NormalizeRect(Thumbs(side)), span);
    SetThumbs(side, t);
    EdgeCutData& cut = CutOf(side);
    if (cut.bIndividual != 1) PlaceFrameFromThumbs(side);
    const RECT picture = Picture(side);
    const RECT src = ThumbsToSourceRect(t, span, picture, side.preview->GetScale());
    // The thumbs give no usable part of the picture, so they and the frame return to the lines in
    // the boxes, which are left as they were.
    if (IsZero(src)) {
        SetThumbs(side, CutLineThumbs(side));
        if (cut.bIndividual != 1) PlaceFrameFromThumbs(side);
        return;
    }
    if (t == span) {
        // Nothing cut on this side: an own frame gives way to the picture.
        cut.bIndividual = 0;
        cut.rcFrame = cut.rcImageView;
        PlaceFrameFromThumbs(side);
    }
    // Starts from the present texts so that the names and their order are kept, then writes the
    // new lines and brings the size captions up to date.
    CutBoxes boxes = Boxes(side);
    WriteEditsFromRect(picture, src, boxes);
    SetBoxes(side, boxes);
    UpdateInfoLabels();
}

// The other page has to be updated too, since the top and bottom boxes are shared: raising the
// upper line on the left page changes the text that the right page's thumbs are placed by.
void CBatchEdgeClipping::ApplyThumbsBothSides(Side& side) {
    ParkUncheckedThumbs();
    ApplySideThumbs(side);
    Side& other = Other(side);
    const RECT lines = CutLineThumbs(other);
    // Zero lines would pull the thumbs of the other side into a corner, so in that case they stay
    // where they are.
    if (!IsZero(lines)) SetThumbs(other, lines);
    PlaceFrameFromThumbs(other);
    UpdateInfoLabels();
}

// Takes both sides at once, because an accepted change to a shared top or bottom box alters the
// lines of both pages.
void CBatchEdgeClipping::CommitBothSides() {
    m_rcBaselineLeft = BaselineRectFromEdits(Picture(m_left), Boxes(m_left));
    m_rcBaselineRight = BaselineRectFromEdits(Picture(m_right), Boxes(m_right));
}

// Returns false only for answer 2. The tick is kept whatever the answer, so a user who declines
// and ticks it is not asked again and later changes are applied directly.
bool CBatchEdgeClipping::AskBaselineChange() {
    bool tick = false;
    const int code = ShowMessageDialogEx(m_hWnd, "基准线的调整，会对所有页面生效（单独调整页面除外）请确认？", "",
                                         "下次不再提示", tick, MSG_ICON_QUESTION, 1);
    if (tick) m_bNoBaselinePrompt = 1;
    return code != 2;
}

void CBatchEdgeClipping::OnThumbMoved(Side& side, bool released) {
    // Without a picture there is no scale to convert the thumbs with.
    if (side.preview->GetImageWidth() <= 0) return;
    const RECT span = Span(side);
    const RECT t = Intersect(NormalizeRect(Thumbs(side)), span);
    const RECT src = ThumbsToSourceRect(t, span, Picture(side), side.preview->GetScale());
    // The limit applies to picture pixels: at a view scale of 0.25 and a limit of 100 the thumbs
    // must stay 25 slider units apart. A step below that puts the thumbs back on the lines in the
    // boxes, without a question.
    if (IsEmptyRect(t) || RectWidth(src) < m_nMinLimit || RectHeight(src) < m_nMinLimit) {
        SetThumbs(side, CutLineThumbs(side));
        return;
    }
    if (released && !m_bNoBaselinePrompt) {
        // The boxes have followed the drag, so equality with the agreed lines means that the thumb
        // ended where it began and there is nothing to ask.
        if (BaselineRectFromEdits(Picture(side), Boxes(side)) == Committed(side)) return;
        if (!AskBaselineChange()) {
            // Declined: the boxes get the agreed lines back first, since the thumbs of both pages
            // are then worked out from them.
            CutBoxes boxes = Boxes(side);
            WriteEditsFromRect(Picture(side), Committed(side), boxes);
            SetBoxes(side, boxes);
            SetThumbs(side, CutLineThumbs(side));
            PlaceFrameFromThumbs(side);
            ApplyThumbsBothSides(side);
            UpdateInfoLabels();
            return;
        }
    }
    ApplyThumbsBothSides(side);
    // Agreed lines change on release only. Steps in between leave them alone, or there would be
    // nothing to go back to when the user declines.
    if (released) CommitBothSides();
    UpdateInfoLabels();
}

// Checks the boxes of one side after typing and either moves thumbs and frame to them or restores
// the agreed texts. The two flags are shared by the calls for both sides, so one edit brings at
// most one question and one answer.
bool CBatchEdgeClipping::ApplyTypedSide(Side& side, bool& asked, bool& declined) {
    const RECT q = Picture(side);
    if (IsZero(q)) return false;
    const RECT b = BaselineRectFromEdits(q, Boxes(side));
    // Typing 3200 at the top of a 3264 high page with 0 at the bottom leaves 64 rows and is
    // refused at a limit of 100. The thumbs are compared as well because a shared box is handled
    // for the left page first, which commits both sides; the right page then equals its agreed
    // lines although its thumbs have not moved yet.
    bool accept = RectWidth(b) >= m_nMinLimit && RectHeight(b) >= m_nMinLimit && !IsZero(b) &&
                  (!(b == Committed(side)) || !(CutLineThumbs(side) == Thumbs(side)));
    if (accept && !declined && !m_bNoBaselinePrompt && !asked) {
        asked = true;
        declined = !AskBaselineChange();
    }
    if (!accept || declined) {
        CutBoxes boxes = Boxes(side);
        WriteEditsFromRect(q, Committed(side), boxes);
        SetBoxes(side, boxes);
        return false;
    }
    const RECT span = Span(side);
    const RECT v = Intersect(CutLineThumbs(side), span);
    // The lines miss the visible part of the picture, so the side falls back to the whole picture
    // and its boxes are rewritten to match.
    if (IsEmptyRect(v)) {
        SetThumbs(side, span);
        ApplySideThumbs(side);
        return true;
    }
    SetThumbs(side, v);
    PlaceFrameFromThumbs(side);
    // Nothing is cut, so the texts are written anew from the full picture and take the form that
    // WriteEditsFromRect gives them.
    if (b == q) {
        CutBoxes boxes = Boxes(side);
        WriteEditsFromRect(q, b, boxes);
        SetBoxes(side, boxes);
    }
    CommitBothSides();
    UpdateInfoLabels();
    return true;
}

// The top and bottom boxes are found on both sides and handled twice, left page first. Boxes that
// belong to neither side are ignored.
void CBatchEdgeClipping::OnBoxEdited(CControlUI* box) {
    if (!box) return;
    auto in = [box](const Side& side) {
        return std::find(side.edits.begin(), side.edits.end(), box) != side.edits.end();
    };
    const bool left = in(m_left);
    const bool right = in(m_right);
    if (!left && !right) return;
    bool asked = false;
    bool declined = false;
    if (left) ApplyTypedSide(m_left, asked, declined);
    if (right) ApplyTypedSide(m_right, asked, declined);
}

// A frame dragged by hand changes its own page only; the boxes and the other pairs keep the shared
// lines.
void CBatchEdgeClipping::OnFrameReleased(RubberBandControl* frame) {
    if (frame != m_left.frame && frame != m_right.frame) return;
    Side& side = frame == m_left.frame ? m_left : m_right;
    EdgeCutData& cut = CutOf(side);
    const RECT picture = Picture(side);
    if (IsZero(picture) || IsPageLoading()) return;
    const RECT src = FrameToSourceRect(frame->GetPos(), cut.rcImageView, SIZE{picture.right, picture.bottom});
    // Too small a frame jumps back to the last stored place. The comparison below then finds no
    // difference, so nothing is stored for it.
    if (RectWidth(src) < m_nMinLimit || RectHeight(src) < m_nMinLimit) {
        frame->SetPos(cut.rcFrame);
        side.preview->Invalidate();
    }
    if (!(frame->GetPos() == cut.rcFrame)) {
        StoreSideFrame(side);
        UpdateInfoLabels();
    }
}

// ---- Check boxes --------------------------------------------------------------------

void CBatchEdgeClipping::OnCheckChanged(const CDuiString& name) {
    // Switching a group off takes its cuts out of the boxes, the frames and the thumbs; switching
    // it on makes its controls and frame edges available again.
    const bool on = IsSelected(name.c_str());
    // Changes only the bits of one group and leaves the edges of the other two as they are.
    auto mask = [](Side& side, uint16_t bits, bool set) {
        const uint16_t now = side.preview->GetFrameEdgeMask();
        side.preview->SetFrameEdgeMask(static_cast<uint16_t>(set ? now | bits : now & ~bits));
    };
    auto edit = [this](LPCTSTR n) { return static_cast<CEditUI*>(m_PaintManager.FindControl(n)); };
    if (name == "chkHorOutSide") {
        if (!on) {
            ResetUncheckedEdit(edit("EditL_Left"));
            ResetUncheckedEdit(edit("EditR_Right"));
        }
        UpdateThumbStates();
        Enable(kOuterControls, on);
        mask(m_left, 4, on);
        mask(m_right, 8, on);
    } else if (name == "chkMiddleCut") {
        Enable(kMiddleControls, on);
        if (!on) {
            ResetUncheckedEdit(edit("EditL_Right"));
            ResetUncheckedEdit(edit("EditR_Left"));
        }
        UpdateThumbStates();
        // The gutter is the right edge of the left page and the left edge of the right page, so
        // the bits are swapped against the outer group.
        mask(m_left, 8, on);
        mask(m_right, 4, on);
    } else if (name == "chkVerCut") {
        Enable(kVerticalControls, on);
        if (!on) {
            ResetUncheckedEdit(edit("EditVerCut_Top"));
            ResetUncheckedEdit(edit("EditVerCut_Bottom"));
        }
        UpdateThumbStates();
        mask(m_left, 3, on);
        mask(m_right, 3, on);
    }
    if (m_left.layout) m_left.layout->Invalidate();
    if (m_right.layout) m_right.layout->Invalidate();
    // The switch itself counts as agreed. Otherwise the next thumb release would compare with
    // lines from before it.
    CommitBothSides();
    UpdateInfoLabels();
}

// Sets one box to "no cut" and moves the matching edge of the current page's stored frames to the
// edge of the picture, so that an individual frame loses this cut as well while its other edges
// stay.
void CBatchEdgeClipping::ResetUncheckedEdit(CEditUI* box) {
    if (!box) return;
    const std::string name = box->GetName();
    box->SetText(name == "EditL_Left" || name == "EditR_Right" ? kNoCut : "0");
    EdgeCutDatas& datas = m_mapCutDatas[m_nCurPage];
    if (name == "EditL_Left") datas.left.rcFrame.left = datas.left.rcImageView.left;
    if (name == "EditL_Right") datas.left.rcFrame.right = datas.left.rcImageView.right;
    if (name == "EditR_Left") datas.right.rcFrame.left = datas.right.rcImageView.left;
    if (name == "EditR_Right") datas.right.rcFrame.right = datas.right.rcImageView.right;
    // Top and bottom apply to both pages, unlike the four horizontal boxes above.
    for (EdgeCutData* cut : {&datas.left, &datas.right}) {
        if (name == "EditVerCut_Top") cut->rcFrame.top = cut->rcImageView.top;
        if (name == "EditVerCut_Bottom") cut->rcFrame.bottom = cut->rcImageView.bottom;
    }
    for (Side* side : {&m_left, &m_right}) {
        if (std::find(side->edits.begin(), side->edits.end(), box) == side->edits.end()) continue;
        // A side without a picture has no lines to place its thumbs by.
        if (Picture(*side).right <= 0) continue;
        const RECT lines = CutLineThumbs(*side);
        SetThumbs(*side, IsZero(lines) ? Span(*side) : lines);
        PlaceFrameFromThumbs(*side);
    }
    // Compares the frames with the new thumbs, so a page whose only difference was the edge just
    // reset follows the shared lines again.
    StorePageFrames();
}

void CBatchEdgeClipping::UpdateThumbStates() {
    // Touches only the disabled bit and keeps the other state bits of the thumb.
    auto state = [](UINT now, bool enabled) { return enabled ? now & ~UISTATE_DISABLED : now | UISTATE_DISABLED; };
    const bool outer = IsSelected("chkHorOutSide");
    const bool middle = IsSelected("chkMiddleCut");
    const bool vertical = IsSelected("chkVerCut");
    // A slider's first thumb is the left line, its second the right line. The outer edge is
    // therefore the first thumb on the left page but the second on the right page, and the gutter
    // the reverse.
    m_left.hor->SetButtonState(state(m_left.hor->GetButtonState(), outer));
    m_right.hor->SetButton1State(state(m_right.hor->GetButton1State(), outer));
    m_left.hor->SetButton1State(state(m_left.hor->GetButton1State(), middle));
    m_right.hor->SetButtonState(state(m_right.hor->GetButtonState(), middle));
    for (Side* side : {&m_left, &m_right}) {
        side->ver->SetButtonState(state(side->ver->GetButtonState(), vertical));
        side->ver->SetButton1State(state(side->ver->GetButton1State(), vertical));
    }
}

// Puts the thumbs of switched-off groups at the ends of the slider, which may lie beyond the
// picture. ApplySideThumbs limits them to the picture afterwards, so they come to mean its edge,
// that is, no cut.
void CBatchEdgeClipping::ParkUncheckedThumbs() {
    if (!IsSelected("chkHorOutSide")) {
        m_left.hor->SetThumbValue(m_left.hor->GetMinValue());
        m_right.hor->SetValue1(m_right.hor->GetMaxValue());
    }
    if (!IsSelected("chkMiddleCut")) {
        m_left.hor->SetValue1(m_left.hor->GetMaxValue());
        m_right.hor->SetThumbValue(m_right.hor->GetMinValue());
    }
    if (!IsSelected("chkVerCut")) {
        for (Side* side : {&m_left, &m_right}) {
            side->ver->SetThumbValue(side->ver->GetMinValue());
            side->ver->SetValue1(side->ver->GetMaxValue());
        }
    }
}

void CBatchEdgeClipping::UpdateInfoLabels() {
    // Can be reached before any pages are known, and the lookup below needs at least one.
    if (m_vecBookPages.empty()) return;
    const BookPage& pair = m_vecBookPages[static_cast<std::size_t>(m_nCurPage)];
    SetText("labFileNameLeft", CPublicData::GetFileTitle(pair.strLeft));
    SetText("labFileNameRight", CPublicData::GetFileTitle(pair.strRight));
    const EdgeClipOptions options = CurrentOptions();
    for (Side* side : {&m_left, &m_right}) {
        const RECT picture = Picture(*side);
        const LPCTSTR src = side->right ? "Label_InfoSrcRightTemp" : "Label_InfoSrcLeftTemp";
        const LPCTSTR des = side->right ? "Label_InfoDesRightTemp" : "Label_InfoDesLeftTemp";
        // A missing side shows blanks, so the sizes of the pair before do not remain.
        if (IsZero(picture)) {
            SetText(src, " ");
            SetText(des, " ");
            continue;
        }
        const SIZE size{picture.right, picture.bottom};
        SetText(src, Format("%d*%d", size.cx, size.cy));
        // Uses the page's own cut data together with the boxes and is limited to the picture, so a
        // frame reaching outside cannot promise more pixels than there are.
        const RECT crop = Intersect(EdgeClipCropRect(picture, CutOf(*side), options), picture);
        // A crop equal to the picture keeps its size. Otherwise the result depends on the
        // direction: a cut group makes the picture smaller, while a cleared one is passed on as
        // not cut.
        const SIZE result = crop == picture
                                ? size
                                : EdgeClipResultSize(size, crop, options.bMiddleCut, options.bVerticalCut, side->right);
        SetText(des, Format("%d*%d", result.cx, result.cy));
    }
}
