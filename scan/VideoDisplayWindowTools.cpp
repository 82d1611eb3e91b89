// The presenter window's notifications, drawing tools, text boxes, colours
// and mouse input (all drawing happens in the grabber).
#include "core/FontsEnumerator.h"
#include "core/LanguageXml.h"
#include "core/ServiceRequest.h"
#include "core/ui/DcDrawing.h"
#include "scan/CaptureDeviceList.h"
#include "scan/PresenterRules.h"
#include "scan/PreviewVideoControl.h"
#include "scan/VideoDisplayWindow.h"

#include <cmath>
#include <set>

namespace {

// A chosen control becomes a tool number in m_nTool, and SetDrawParams sends that number with the
// line type, colour and pen width to the video control, so a change to one setting sends the
// others again. Notify sorts the window's events by type and sender name and passes them to the
// click, selection, colour, line type and text handlers. The mouse handlers then read m_nTool:
// text opens an edit box over the picture, the curve is sampled by a timer, and other drags go
// straight to the video control. The drawing state comes back from the grabber and decides whether
// the eraser is offered.
struct ToolOfControl {
    const char* name;
    int tool;
};
// The gaps leave room for the line types 4 to 6, which add 0 to 2 to the tool number. The
// rectangle thus takes codes 10 to 12 and the oval 16 to 18, so a new tool needs a start with two
// free codes after it.
constexpr ToolOfControl kShapeTools[] = {
    {"video_curve", 1}, {"video_slash", 4}, {"video_rectangle", 10}, {"video_oval", 16}, {"video_triangle", 22}};

// The right and bottom edges are outside: a rectangle from 0 to 640 holds x 639 but not 640, and
// one of no width or height holds no point.
bool Inside(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

}  // namespace

// The casts narrow each value to one byte, so the laser's m_nTool of -1 goes out as 255, the same
// code OnSelectChanged sends for it.
void CVideoDisplayWindow::SetDrawParams() {
    if (m_pVideoCtrl)
        m_pVideoCtrl->SetDrawParams(static_cast<std::uint8_t>(m_nTool), static_cast<std::uint8_t>(m_nLineType),
                                    m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));
}

void CVideoDisplayWindow::Notify(TNotifyUI& msg) {
    const std::string type = msg.sType;
    // A notification without a sender gets an empty name, which matches none of the names compared
    // below.
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    if (type == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    // This check stands outside the chain on the type, so any notification from this control other
    // than window initialisation switches to automatic exposure. The slider is set as well, to
    // keep it in step with m_nExposure.
    if (name == "video_automatic" && m_pVideoCtrl) {
        m_nExposure = kAutoExposure;
        if (auto* s = dynamic_cast<CProgressUI*>(m_pExposureSlider)) s->SetValue(m_nExposure);
        m_pVideoCtrl->SetExposure(m_nExposure);
    }
    if (type == DUI_MSGTYPE_CLICK) {
        OnToolClick(name);
    } else if (type == DUI_MSGTYPE_SELECTCHANGED) {
        OnSelectChanged(msg);
    } else if (type == DUI_MSGTYPE_DROPDOWN) {
        // Opening the colour list brings up the colour dialog. For the line type, opening the list
        // only refreshes the combo's picture; the new type is sent to the video control once an
        // item is selected.
        if (name == "Video_DrawColor") ChooseColour(false);
        if (name == "Video_DrawLineType") OnLineTypeChosen(false);
    } else if (type == DUI_MSGTYPE_ITEMSELECT) {
        if (name == "Video_DrawLineType") OnLineTypeChosen(true);
    } else if (type == DUI_MSGTYPE_VALUECHANGED) {
        if (name == "Line_width_slider") {
            // The slider's value is turned into a width in steps of five: 4 gives 1, 5 gives 2 and
            // 100 gives 21.
            if (auto* s = dynamic_cast<CProgressUI*>(msg.pSender)) m_nPenWidth = PenWidthOfSlider(s->GetValue());
            SetDrawParams();
        } else if (name == "video_exposure_slider") {
            // The clamp keeps the exposure between 1 and 2000, whatever range the slider has.
            if (auto* s = dynamic_cast<CProgressUI*>(msg.pSender)) m_nExposure = ClampExposure(s->GetValue());
            if (m_pVideoCtrl) m_pVideoCtrl->SetExposure(m_nExposure);
        } else if (name == "sldFontSize") {
            if (auto* s = dynamic_cast<CProgressUI*>(msg.pSender)) s->SetToolTip(std::to_string(s->GetValue()).c_str());
        }
    } else if (type == DUI_MSGTYPE_TEXTCHANGED) {
        if (name == "edtDrawText") OnTextChanged();
    } else if (type == DUI_MSGTYPE_KILLFOCUS) {
        // Losing the focus is what finishes a text: EndTextBox draws it and takes the box away.
        if (name == "edtDrawText") EndTextBox();
    }
}

void CVideoDisplayWindow::OnToolClick(const std::string& name) {
    for (const ToolOfControl& t : kShapeTools)
        if (name == t.name) {
            m_nTool = t.tool;
            SetDrawParams();
            return;
        }
    if (name == "Normal_Btn") {
        m_nTool = 0;
        // Tool 0 is sent with the fixed line type 4 while m_nLineType keeps the user's choice, so
        // the next shape tool still draws with the line type shown in the combo.
        if (m_pVideoCtrl) m_pVideoCtrl->SetDrawParams(0, 4, m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));
        if (m_pVideoCtrl) m_pVideoCtrl->SetLaser(IsSelected("LaserPointer_Btn"));
    } else if (name == "LaserPointer_Btn") {
        if (m_pVideoCtrl) m_pVideoCtrl->SetLaser(IsSelected("LaserPointer_Btn"));
    } else if (name == "ColorUser") {
        ChooseColour(true);
    } else if (name == "Clear_Btn") {
        // After clearing nothing is left to erase, so the posted state is simply 0.
        if (m_pVideoCtrl) m_pVideoCtrl->ClearDrawing();
        ::PostMessage(m_hWnd, WM_VIDEO_CONTROL_CLICK, 0, 0);
    } else if (name == "BackOff_Btn") {
        // Undoing one step may leave other drawings, so the state is read from the grabber after
        // the step instead of being assumed to be 0.
        if (m_pVideoCtrl) {
            m_pVideoCtrl->UndoDrawing();
            ::PostMessage(m_hWnd, WM_VIDEO_CONTROL_CLICK,
                          static_cast<WPARAM>(m_pVideoCtrl->GetGrabber()->GetDrawingState()), 0);
        }
    } else if (name == "Enlarge_Btn") {
        if (m_pVideoCtrl) m_pVideoCtrl->ZoomStep(1);
    } else if (name == "Narrow_Btn") {
        if (m_pVideoCtrl) m_pVideoCtrl->ZoomStep(-1);
    } else if (name == "Reset_Btn") {
        // Zoom is reset only once the preview has been reached; in the states before that the
        // click does nothing.
        if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoPreviewing) m_pVideoCtrl->ResetZoom();
    } else if (name == "StartRecording") {
        StartRecording();
    } else if (name == "StopRecording") {
        StopRecording();
    } else if (name == "SaveImageBtn") {
        TakeSnapshot();
    } else if (name == "conBtn4to3" || name == "conBtn16to9") {
        OpenAspectPopup(Find(name.c_str()));
    } else if (name == "BtnAutoFocus") {
        // Searching backwards from position 0 is a test for a prefix: the firmware text must begin
        // with these letters, and for others the button has no effect.
        if (m_strFirmware.rfind("FXQ", 0) == 0) {
            ShowFocusPopup();
            SetDeviceFocusMode(2, 0);
        }
    } else if (name == "MuteBtn" || name == "UnMuteBtn") {
        const bool mute = name == "MuteBtn";
        Show("MuteBtn", !mute);
        Show("Mute", !mute);
        Show("UnMuteBtn", mute);
        Show("UnMute", mute);
    } else if (name == "HelpBtn") {
        OpenSupportPage(0);
    } else if (name == "closebtn") {
        OnCloseClick();
    }
}

// Runs in a fixed order: the laser first, then the option that sent the message, then the text
// tool and the swatches. A later step may replace the tool an earlier one set, so moving a step
// changes which tool wins.
void CVideoDisplayWindow::OnSelectChanged(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    // The laser is read from its own option and not from the sender, so a change of a different
    // option, such as a colour, still leaves the right laser state with the video control.
    const bool laser = IsSelected("LaserPointer_Btn");
    if (m_pVideoCtrl) m_pVideoCtrl->SetLaser(laser);
    if (laser) {
        // -1 is no drawing tool. It becomes 255 when SetDrawParams narrows it, so a colour or
        // width change under the laser sends the laser's code again.
        m_nTool = -1;
        if (m_pVideoCtrl) m_pVideoCtrl->SetDrawParams(255, 4, m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));
    }
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    // A sender that is not an option counts as not selected, which skips the branches that need a
    // selection.
    const bool selected = option && option->IsSelected();
    if (name == "Normal_Btn" && selected) {
        m_nTool = 0;
        if (m_pVideoCtrl) {
            m_pVideoCtrl->SetDrawParams(0, 4, m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));
            m_pVideoCtrl->SetLaser(IsSelected("LaserPointer_Btn"));
        }
    } else if (name == "TempSign") {
        if (m_pVideoCtrl) m_pVideoCtrl->SetTempSign(selected ? 1 : 0);
    } else if (name == "optEraser" && selected) {
        m_nTool = 26;
        // The eraser has one code, 26, so it is sent with line type 4, which adds nothing to the
        // tool number. The combo's type would shift the code.
        if (m_pVideoCtrl) m_pVideoCtrl->SetDrawParams(26, 4, m_dwColour, static_cast<std::uint8_t>(m_nPenWidth));
    } else if (name == "Freeze") {
        // OnFreeze can set this flag to end the handling here, before the text tool and the
        // swatches are touched.
        bool end = false;
        OnFreeze(selected, end);
        if (end) return;
    } else if (selected) {
        // A shape tool chosen by its option (a click does the same).
        for (const ToolOfControl& t : kShapeTools)
            if (name == t.name) {
                m_nTool = t.tool;
                SetDrawParams();
            }
    }
    // Comes after the branches above because it sets tool 25 whenever the text option is selected,
    // also when the sender was something else, such as a swatch.
    ApplyTextTool();
    ApplySwatches(msg.pSender);
}

void CVideoDisplayWindow::ApplyTextTool() {
    CControlUI* font = Find("cmbFont");
    CControlUI* size = Find("sldFontSize");
    // Without the text tool the font and size controls are greyed and m_nTool stays as the caller
    // left it.
    if (!IsSelected("optText")) {
        if (font) font->SetEnabled(false);
        if (size) size->SetEnabled(false);
        return;
    }
    if (font) font->SetEnabled(true);
    if (size) size->SetEnabled(true);
    if (auto* combo = dynamic_cast<CComboUI*>(font)) {
        int pick = 0;
        // Russian looks for Arial in the list. If it is missing, or for another language, the
        // first entry is taken.
        if (g_strLanguage == "rus")
            for (int i = 0; i < combo->GetCount(); ++i)
                if (std::string(combo->GetItemAt(i)->GetText()) == "Arial") pick = i;
        if (combo->GetCount() > 0) combo->SelectItem(pick, false, false);
    }
    if (auto* s = dynamic_cast<CProgressUI*>(size)) {
        const int v = m_PaintManager.GetDefaultFontInfo()->iSize;
        s->SetValue(v);
        s->SetToolTip(std::to_string(v).c_str());
    }
    m_nTool = 25;
    SetDrawParams();
}

// Makes the chosen swatch larger and sets the others back to the small size. Senders outside the
// colour group are ignored, since this runs after every kind of option change except a freeze that
// ended early.
void CVideoDisplayWindow::ApplySwatches(CControlUI* sender) {
    auto* option = dynamic_cast<COptionUI*>(sender);
    if (!option || std::string(option->GetGroup()) != "group_Selected_Color") return;
    if (option->IsSelected()) {
        // The skin stores alpha, red, green, blue, while the pen wants red in the lowest byte:
        // 0xFF102030 becomes 0x302010.
        m_dwColour = SkinColourToPen(option->GetBkColor());
        SetDrawParams();
        option->SetFixedWidth(20);
        option->SetFixedHeight(24);
        RECT p = option->GetPadding();
        // The large swatch is 24 high from 10 and the small one 20 high from 12, so both are
        // centred on 22 and the row stays level. Change a height and its top padding together.
        p.top = 10;
        option->SetPadding(p);
    }
    const RECT own = option->GetPadding();
    for (const char* n : {"Color1", "Color2", "Color3", "Color4", "Color5", "ColorUser"}) {
        CControlUI* c = Find(n);
        if (!c || c == sender) continue;
        c->SetFixedWidth(16);
        c->SetFixedHeight(20);
        // The side and bottom padding come from the sender, but the top is fixed at 12 because the
        // sender's own may just have become 10.
        c->SetPadding(RECT{own.left, 12, own.right, own.bottom});
    }
}

// Serves two controls. From the user swatch it starts with the selected swatch's colour and writes
// the result back into that swatch; from the colour list it starts with red and recolours the
// list's button instead.
void CVideoDisplayWindow::ChooseColour(bool fromSwatch) {
    CHOOSECOLOR cc;
    cc.hwndOwner = m_hWnd;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    COptionUI* swatch = nullptr;
    if (fromSwatch) {
        for (const char* n : {"Color1", "Color2", "Color3", "Color4", "Color5", "ColorUser"})
            if (auto* o = dynamic_cast<COptionUI*>(Find(n)); o && o->IsSelected()) swatch = o;
        cc.rgbResult = swatch ? SkinColourToPen(swatch->GetBkColor()) : m_dwColour;
    } else {
        // The lowest byte of a COLORREF is red, so this is pure red and not blue.
        cc.rgbResult = 0x0000FF;
    }
    // The dialog needs room for 16 custom colours. The array lives for this call only, so colours
    // stored there are gone the next time.
    COLORREF custom[16] = {};
    cc.lpCustColors = custom;
    // Cancelling leaves the pen, the swatch and the button as they were.
    if (!ChooseColor(&cc)) return;
    m_dwColour = cc.rgbResult & 0xFFFFFF;
    SetDrawParams();
    const DWORD skin = PenColourToSkin(m_dwColour);
    if (fromSwatch && swatch) {
        swatch->SetBkColor(skin);
        swatch->SetSelectedBkColor(skin);
        swatch->SetHotBkColor(skin);
    } else if (!fromSwatch) {
        char text[16];
        // Writes red, green, blue in the skin's order: the pen colour 0x302010 gives "0xFF102030".
        // Each part is masked to one byte, so the text is 10 characters and fits the buffer.
        std::snprintf(text, sizeof text, "0xFF%02x%02x%02x", static_cast<unsigned>(m_dwColour & 0xFF),
                      static_cast<unsigned>((m_dwColour >> 8) & 0xFF),
                      static_cast<unsigned>((m_dwColour >> 16) & 0xFF));
        m_strColourText = text;
        if (CControlUI* btn = Find("Video_DrawColor_Btn")) btn->SetAttribute("bkcolor", text);
    }
    m_PaintManager.Invalidate();
}

void CVideoDisplayWindow::OnLineTypeChosen(bool setParams) {
    auto* combo = dynamic_cast<CComboUI*>(Find("Video_DrawLineType"));
    if (!combo) return;
    // The items 0, 1 and 2 stand for the line types 4, 5 and 6, and the combo shows the picture of
    // the chosen type in place of a text.
    m_nLineType = LineTypeOfItem(combo->GetCurSel());
    combo->SetNormalImage(LineTypeImage(m_nLineType).c_str());
    if (setParams) SetDrawParams();
}

// Offers the eraser only while something is drawn; a state of 0 means the picture carries no
// drawing.
void CVideoDisplayWindow::OnDrawingState(WPARAM state) {
    if (!m_PaintManager.GetRoot()) return;
    if (state == 0) {
        // An eraser in use is left before it is disabled; otherwise a greyed option would stay the
        // chosen tool.
        if (IsSelected("optEraser")) Select("Normal_Btn", true);
        Enable("optEraser", false);
    } else {
        Enable("optEraser", true);
    }
}

// ---- Text boxes ---------------------------------------------------------------------

void CVideoDisplayWindow::BeginTextBox(POINT pt) {
    // One box at a time: m_pTextBox is set from here until EndTextBox, and a second call in
    // between changes nothing.
    if (m_pTextBox || !m_pVideoContainer) return;
    const std::string face = Find("cmbFont") ? std::string(Find("cmbFont")->GetText()) : std::string();
    int size = 14;
    if (auto* s = dynamic_cast<CProgressUI*>(Find("sldFontSize"))) size = s->GetValue();
    // A font of this face and size that the manager already has is used again, so repeated text
    // boxes do not add the same font each time.
    HFONT font = m_PaintManager.GetFont(face.c_str(), size, false, false, false);
    if (!font) font = m_PaintManager.AddFont(face.c_str(), size, false, false, false);
    auto* edit = new CEditUI;
    edit->SetName("edtDrawText");
    edit->SetFont(m_PaintManager.GetFontIndex(font));
    edit->SetFloat(true);
    edit->SetTextColor(PenColourToSkin(m_dwColour));
    edit->SetBkColor(0);
    static_cast<CContainerUI*>(m_pVideoContainer)->Add(edit);
    const RECT parent = m_pVideoContainer->GetPos();
    // The box starts as a square at the clicked point, with sides of the font size plus 15: size
    // 14 gives 29 by 29. OnTextChanged widens it by the same rule.
    edit->SetPos(RECT{pt.x, pt.y, pt.x + size + 15, pt.y + size + 15});
    (void)parent;
    // Set before the focus moves, so that notifications raised by the focus change already find
    // the box.
    m_pTextBox = edit;
    edit->SetFocus();
}

void CVideoDisplayWindow::OnTextChanged() {
    auto* edit = dynamic_cast<CEditUI*>(m_pTextBox);
    if (!edit) return;
    // Measures with the box's own font, not with the combo's present choice, which may have
    // changed since the box was opened.
    TFontInfo* info = m_PaintManager.GetFontInfo(edit->GetFont());
    const std::string face = info ? info->sFontName : std::string();
    const int size = info ? info->iSize : 14;
    const int width = MeasureTextWidth(nullptr, std::string(edit->GetText()), face, size, info && info->bBold,
                                       info && info->bUnderline, info && info->bItalic);
    RECT rc = edit->GetPos();
    // Only the right edge moves. A text 40 wide at size 14 makes the box 40 + 14 + 15 = 69 wide,
    // which leaves room for the next character.
    rc.right = rc.left + width + size + 15;
    edit->SetPos(rc);
}

void CVideoDisplayWindow::EndTextBox() {
    auto* edit = dynamic_cast<CEditUI*>(m_pTextBox);
    if (!edit) return;
    // Cleared first, so that another loss of focus during the steps below returns at the check
    // above and the text is drawn once.
    m_pTextBox = nullptr;
    const std::string text = edit->GetText();
    const RECT rc = edit->GetPos();
    // An empty box is removed without drawing and without a new drawing state.
    if (!text.empty() && m_pVideoCtrl) {
        TFontInfo* info = m_PaintManager.GetFontInfo(edit->GetFont());
        LOGFONT lf;
        // The face name field of a LOGFONT is short, so the name is cut to at most 31 bytes at a
        // character boundary before it is copied.
        const std::string face = FaceNameForFont(info ? std::string(info->sFontName) : std::string());
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face.c_str());
        // A negative height asks for the height of the characters without the internal leading,
        // which a positive one would include.
        lf.lfHeight = -(info ? info->iSize : 14);
        lf.lfWeight = info && info->bBold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = info && info->bItalic ? 1 : 0;
        m_pVideoCtrl->DrawTextAt(text, lf, rc.left, rc.top);
        ::PostMessage(m_hWnd, WM_VIDEO_CONTROL_CLICK,
                      static_cast<WPARAM>(m_pVideoCtrl->GetGrabber()->GetDrawingState()), 0);
    }
    // Comes last because the font is still read from the box above; the pointer must not be used
    // after this.
    static_cast<CContainerUI*>(m_pVideoContainer)->Remove(edit);
}

// ---- Fonts -----------------------------------------------------------------------------

void CVideoDisplayWindow::FillFontList() {
    m_pFontList = Find("cmbFont");
    m_pFontSizeSlider = Find("sldFontSize");
    TFontInfo* def = m_PaintManager.GetDefaultFontInfo();
    std::vector<std::string> names;
    // The set catches duplicates while the vector keeps the order in which the names were found,
    // which is the order of the list.
    std::set<std::string> noted;
    // The manager's own faces first, then every TrueType face of the system.
    for (int i = 0; TFontInfo* f = m_PaintManager.GetFontInfo(i); ++i) {
        if (noted.insert(f->sFontName).second) names.push_back(f->sFontName);
        // A limit in case the manager never returns null: the check follows the insertion, so at
        // most the indexes 0 to 65 are read.
        if (i > 64) break;
    }
    // The default face goes to the front, but only if the loop has not met it; otherwise it keeps
    // its place.
    if (def && noted.insert(def->sFontName).second) names.insert(names.begin(), def->sFontName);
    for (int i = 0; i < g_fontsEnumerator.GetFontCount(); ++i) {
        const auto& f = g_fontsEnumerator.GetFont(i);
        // Names with '@' are the faces turned for vertical writing, and bit 4 of the type marks
        // TrueType. The others are left out.
        if (f.faceName.find('@') != std::string::npos || !(f.fontType & 4)) continue;
        if (noted.insert(f.faceName).second) names.push_back(f.faceName);
    }
    auto* combo = dynamic_cast<CComboUI*>(m_pFontList);
    if (combo) {
        for (const std::string& n : names) {
            auto* item = new CListLabelElementUI;
            item->SetText(n.c_str());
            combo->Add(item);
        }
    }
    if (auto* s = dynamic_cast<CProgressUI*>(m_pFontSizeSlider); s && def) {
        s->SetValue(def->iSize);
        s->SetToolTip(std::to_string(def->iSize).c_str());
    }
    if (combo && combo->GetCount() > 0) {
        int pick = 0;
        for (int i = 0; i < combo->GetCount(); ++i) {
            const std::string t = combo->GetItemAt(i)->GetText();
            // Russian starts with Arial, other languages with the manager's default face; if the
            // wanted face is not listed, entry 0 stays.
            if ((g_strLanguage == "rus" && t == "Arial") || (g_strLanguage != "rus" && def && t == def->sFontName)) {
                pick = i;
                break;
            }
        }
        combo->SelectItem(pick, false, false);
    }
}

// ---- Mouse -------------------------------------------------------------------------------

LRESULT CVideoDisplayWindow::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (m_pVideoCtrl && Inside(m_pVideoCtrl->GetPos(), pt) && m_pVideoCtrl->GetState() >= kVideoOpening) {
        // Text needs no drag, so the press goes on to the base class and not to the video control.
        // With a box already open no second one is made.
        if (m_nTool == 25) {
            if (!m_pTextBox) BeginTextBox(pt);
            return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
        }
        // Gives SampleCurve its first point to measure from; without it the first distance would
        // be taken from an earlier stroke.
        m_ptLastSample = pt;
        if (m_nTool == 1) {
            // The flag tells OnLButtonUp that a timer is running. For this tool OnMouseMove passes
            // nothing on, so the timer alone delivers the points.
            m_bCurveSampling = true;
            SetTimer(m_hWnd, kCurveSampleTimer, 100, nullptr);
        }
        m_pVideoCtrl->OnLButtonDown(wParam, pt.x, pt.y);
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

LRESULT CVideoDisplayWindow::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The sampler stops before the release is passed on, so no further point is sampled after the
    // end of the stroke.
    if (m_bCurveSampling) {
        KillTimer(m_hWnd, kCurveSampleTimer);
        m_bCurveSampling = false;
    }
    // Unlike the press, the release is not tested against the picture's area, so a drag that ends
    // outside it is still finished.
    if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoOpening)
        m_pVideoCtrl->MouseUp(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return WindowImplBase::OnLButtonUp(uMsg, wParam, lParam, bHandled);
}

LRESULT CVideoDisplayWindow::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Tool 1 is left out because its points come from SampleCurve. For the others the button must
    // be down both in the key state and in the message.
    if (m_nTool != 1 && m_pVideoCtrl && Inside(m_pVideoCtrl->GetPos(), pt) && (::GetKeyState(VK_LBUTTON) & 0x8000) &&
        m_pVideoCtrl->GetState() >= kVideoOpening && (wParam & MK_LBUTTON)) {
        m_pVideoCtrl->OnMouseMove(wParam, pt.x, pt.y);
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

// The curve tool's sampler (a window timer, every 100 ms): a move of more
// than 2 pixels since the last sample reaches the grabber.
void CVideoDisplayWindow::SampleCurve() {
    if (!(::GetKeyState(VK_LBUTTON) & 0x8000)) return;
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    const double dx = pt.x - m_ptLastSample.x, dy = pt.y - m_ptLastSample.y;
    // A step of (2, 0) is exactly 2.0 and is dropped, while (2, 1) is about 2.24 and is passed on.
    if (std::sqrt(dx * dx + dy * dy) > 2.0 && m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoOpening)
        m_pVideoCtrl->OnMouseMove(MK_LBUTTON, pt.x, pt.y);
    m_ptLastSample = pt;
}

LRESULT CVideoDisplayWindow::OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Wheel messages carry screen coordinates, unlike the button and move messages, so the point
    // is converted before it is compared with the picture's area.
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(m_hWnd, &pt);
    if (m_pVideoCtrl && m_pVideoCtrl->GetState() >= kVideoOpening && Inside(m_pVideoCtrl->GetPos(), pt)) {
        // Passes the signed wheel delta, 120 for a notch forward, where the zoom buttons pass 1
        // and -1.
        m_pVideoCtrl->ZoomStep(GET_WHEEL_DELTA_WPARAM(wParam));
        bHandled = TRUE;
        return 1;
    }
    return WindowImplBase::OnMouseWheel(uMsg, wParam, lParam, bHandled);
}
