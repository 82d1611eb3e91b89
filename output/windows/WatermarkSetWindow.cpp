/*
 * Runs the dialog that edits a text or picture watermark and shows each change on a preview.
 * OnWindowInit fills the controls from g_watermarkParam, the record that the handlers write to and
 * the preview is drawn from. Notify sorts control events by name and type: a handler changes the
 * record, brings slider and edit into line, then calls ApplyWatermarkPreview. SwitchMode decides
 * whether the text or the picture controls are live. The record must be set before the window
 * initialises, and events are ignored until OnWindowInit sets m_bInit.
 */
#include "output/windows/WatermarkSetWindow.h"

#include "core/FontsEnumerator.h"
#include "core/ProgramMessages.h"
#include "core/TextConvert.h"
#include "core/TextToMat.h"
#include "core/ui/TranslateText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kHeiTi = "黑体";
constexpr DWORD kActiveText = 0xFF202020;
constexpr DWORD kInactiveText = 0xFFA0A0A0;

// Enabled in text mode and disabled in picture mode; kPictureControls is the opposite set.
// SwitchMode walks both, so a new control has to be entered in the right one or it stays live in
// both modes.
const char* const kTextControls[] = {
    "Edit_WatermarkText", "Combo_FontName",    "sliderFontSize",      "Edit_FontSize",       "Combo_TextColor",
    "Button_color",       "Combo_Text_Format", "Combo_Text_AlignHor", "Combo_Text_AlignVer", "sliderTrans",
    "Edit_Trans",         "Button_TransUP",    "Button_TransDOWN"};
const char* const kPictureControls[] = {"Watermark_SelectPic", "Combo_Pic_AlignHor", "sliderPicTrans", "Edit_PicTrans"};
const char* const kTextCombos[] = {"Combo_FontName", "Combo_Text_Format", "Combo_Text_AlignHor", "Combo_Text_AlignVer"};
// These also get their "mouse" attribute switched with the mode, in addition to being enabled or
// disabled.
const char* const kTextMouse[] = {"Combo_FontName",      "sliderFontSize",      "Combo_Text_Format",
                                  "Combo_Text_AlignHor", "Combo_Text_AlignVer", "sliderTrans"};
const char* const kTextLabels[] = {"TxtLabel1", "TxtLabel2", "TxtLabel3", "TxtLabel4",
                                   "TxtLabel5", "TxtLabel6", "TxtLabel7", "TxtLabel8"};
const char* const kPictureLabels[] = {"PicLabel2", "TxtLabe28"};

// The skin attribute takes the colour as text: 0xFF202020 becomes "#FF202020", nine characters
// plus the terminator, which fits the buffer.
void SetComboColour(CControlUI* c, DWORD colour) {
    if (!c) return;
    char text[16];
    std::snprintf(text, sizeof text, "#%08X", static_cast<unsigned>(colour));
    c->SetAttribute("itemselectedtextcolor", text);
}

void SetLabelColour(CControlUI* c, DWORD colour) {
    // GetInterface gives null for a control that is no label, so a name that is missing or belongs
    // to another control type is passed over.
    if (auto* label = c ? static_cast<CLabelUI*>(c->GetInterface("Label")) : nullptr) label->SetTextColor(colour);
}

}  // namespace

std::string HeiTiFace() {
    // An installed face is found by its own name; only otherwise is a substitute family looked up.
    // If that gives nothing, the original name is returned, so the result is never empty.
    if (g_fontsEnumerator.FindFont(kHeiTi) >= 0) return kHeiTi;
    const std::string family = MatchFontFamily(kHeiTi, kHeiTi);
    return family.empty() ? kHeiTi : family;
}

int StoredFontSize(int previewValue, float scale) {
    if (scale <= 0) return previewValue;
    // The fraction is cut off, not rounded: 25 at scale 0.5 is stored as 50, and 10 at scale 0.75
    // gives 13.33 and is stored as 13.
    return static_cast<int>(static_cast<float>(previewValue) / scale);
}

bool ParseTransparency(const std::string& text, int* value) {
    const int v = LeadingNumber(text);
    // Both ends are accepted, so 0 and 100 pass and 101 is refused. On refusal *value stays
    // untouched, and the caller can go on using its old number.
    if (v < 0 || v > 100) return false;
    *value = v;
    return true;
}

CWatermarkSetWindow::CWatermarkSetWindow(LPCTSTR skinFile, IBatchFileHost* host) : CBatchWindowBase(skinFile, host) {}

LPCTSTR CWatermarkSetWindow::GetWindowClassName() const { return "UIWatermarkSetDialog"; }

void CWatermarkSetWindow::SetWatermarkParam(const WatermarkParam& param) { g_watermarkParam = param; }

void CWatermarkSetWindow::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        OnWindowInit();
        return;
    }
    // While OnWindowInit sets up sliders and edits, their events must not write half-prepared
    // values back into the record.
    if (!msg.pSender || !m_bInit) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    const bool click = type == DUI_MSGTYPE_CLICK;
    // Either part of the pair can be clicked, and the option also counts when it becomes selected
    // by other means. The IsTextMode test makes a repeated event harmless: SwitchMode stores the
    // new kind before it touches the options, so an event they raise finds the mode already
    // reached.
    if ((click && (name == "Watermark_txt1" || name == "Watermark_txt2")) ||
        (type == DUI_MSGTYPE_SELECTCHANGED && name == "Watermark_txt1" &&
         static_cast<COptionUI*>(msg.pSender)->IsSelected())) {
        if (!IsTextMode()) {
            SwitchMode(1);
            ApplyWatermarkPreview();
        }
    } else if ((click && (name == "Watermark_Pic1" || name == "Watermark_Pic2")) ||
               (type == DUI_MSGTYPE_SELECTCHANGED && name == "Watermark_Pic1" &&
                static_cast<COptionUI*>(msg.pSender)->IsSelected())) {
        if (IsTextMode()) {
            SwitchMode(0);
            ApplyWatermarkPreview();
        }
    } else if (name == "Edit_WatermarkText" && (type == DUI_MSGTYPE_TEXTCHANGED || type == DUI_MSGTYPE_KILLFOCUS)) {
        g_watermarkParam.strText = msg.pSender->GetText();
        ApplyWatermarkPreview();
    } else if (name == "Combo_FontName" && type == DUI_MSGTYPE_ITEMSELECT) {
        g_watermarkParam.strFontName = msg.pSender->GetText();
        ApplyWatermarkPreview();
    } else if (name == "sliderFontSize" && type == DUI_MSGTYPE_VALUECHANGED) {
        OnFontSizeSlider();
    } else if (name == "Edit_FontSize" && type == DUI_MSGTYPE_KILLFOCUS) {
        OnFontSizeEdit();
    } else if ((name == "Combo_TextColor" && type == DUI_MSGTYPE_DROPDOWN) || (name == "Button_color" && click)) {
        ChooseColour();
    } else if (type == DUI_MSGTYPE_ITEMSELECT && (name == "Combo_Text_Format" || name == "Combo_Text_AlignHor" ||
                                                  name == "Combo_Text_AlignVer" || name == "Combo_Pic_AlignHor")) {
        // The order of the items in the skin is the meaning of the stored number: alignments and
        // position are kept as the plain index. A negative index means that nothing is selected,
        // and the record stays as it is.
        const int index = static_cast<CComboUI*>(msg.pSender)->GetCurSel();
        if (index < 0) return;
        // Only two slants exist here: item 0 is straight, any other item is 45 degrees.
        if (name == "Combo_Text_Format")
            g_watermarkParam.nAngle = index == 0 ? 0 : 45;
        else if (name == "Combo_Text_AlignHor")
            g_watermarkParam.nHAlign = index;
        else if (name == "Combo_Text_AlignVer")
            g_watermarkParam.nVAlign = index;
        else
            g_watermarkParam.nPosition = index;
        ApplyWatermarkPreview();
    } else if (name == "sliderTrans" && type == DUI_MSGTYPE_VALUECHANGED) {
        auto* slider = static_cast<CSliderUI*>(msg.pSender);
        // In picture mode nTransparency belongs to the picture controls, so a move of the text
        // slider is put back instead of being stored.
        if (!IsTextMode()) {
            slider->SetValue(g_watermarkParam.nTransparency);
            return;
        }
        SetTransparency(std::clamp(slider->GetValue(), 0, 100), false);
        ApplyWatermarkPreview();
    } else if (name == "sliderPicTrans" && type == DUI_MSGTYPE_VALUECHANGED) {
        SetTransparency(std::clamp(static_cast<CSliderUI*>(msg.pSender)->GetValue(), 0, 100), true);
        ApplyWatermarkPreview();
    } else if (name == "Edit_Trans" && type == DUI_MSGTYPE_KILLFOCUS) {
        OnTransEdit("Edit_Trans", "sliderTrans");
    } else if (name == "Edit_PicTrans" && type == DUI_MSGTYPE_KILLFOCUS) {
        OnTransEdit("Edit_PicTrans", "sliderPicTrans");
    } else if (click && (name == "Button_TransUP" || name == "Button_TransDOWN")) {
        if (!IsTextMode()) return;
        const int t = g_watermarkParam.nTransparency;
        const int next = name == "Button_TransUP" ? std::min(t + 1, 100) : std::max(t - 1, 0);
        // At 0 or 100 the step changes nothing, so the preview isn't redrawn.
        if (next == t) return;
        SetTransparency(next, false);
        ApplyWatermarkPreview();
    } else if (click && name == "Watermark_SelectPic") {
        ChoosePicture();
    } else if (click && name == "WatermarkOKButton") {
        // The edits are already in g_watermarkParam at this point. The code returned by ShowModal
        // is what tells the opener whether to take them over or leave them.
        Close(IDOK);
    } else if (click && (name == "WatermarkCancelButton" || name == "closebtn")) {
        Close(IDCANCEL);
    }
}

void CWatermarkSetWindow::OnWindowInit() {
    // The preview control serves this dialog and the batch window through different owner
    // interfaces; the cast names the one meant here.
    AddPreview(new ImageControlEx2(static_cast<IWatermarkSetWindowOwner*>(this)));
    // Both sliders must hold the record's transparency before SwitchMode runs, because SwitchMode
    // reads the value back from the slider of the mode it enters.
    const int t = g_watermarkParam.nTransparency;
    for (const char* slider : {"sliderPicTrans", "sliderTrans"})
        if (auto* s = static_cast<CSliderUI*>(FindSkinControl(m_pm, slider))) s->SetValue(t);
    for (const char* edit : {"Edit_Trans", "Edit_PicTrans"})
        if (CControlUI* e = FindSkinControl(m_pm, edit)) e->SetText(std::to_string(t).c_str());
    // The dialog opens in text mode whatever kind the record had; this call sets nKind to 1.
    SwitchMode(1);
    m_bInit = true;  // the selections below report like a user's choice
    FillFontList();
    // Any angle other than 0 is shown as item 1, which Notify stores as 45.
    if (auto* format = static_cast<CComboUI*>(FindSkinControl(m_pm, "Combo_Text_Format")))
        format->SelectItem(g_watermarkParam.nAngle != 0 ? 1 : 0);
    // The other choices show the record's values (no event: nothing changes).
    const std::pair<const char*, int> shown[] = {{"Combo_Text_AlignHor", g_watermarkParam.nHAlign},
                                                 {"Combo_Text_AlignVer", g_watermarkParam.nVAlign},
                                                 {"Combo_Pic_AlignHor", g_watermarkParam.nPosition}};
    // An index outside the combo's items is skipped, so the skin's own selection stays.
    for (const auto& [name, index] : shown)
        if (auto* combo = static_cast<CComboUI*>(FindSkinControl(m_pm, name)))
            if (index >= 0 && index < combo->GetCount()) combo->SelectItem(index, false, false);
    UpdateColorButton();
    if (auto* size = static_cast<CSliderUI*>(FindSkinControl(m_pm, "sliderFontSize"))) size->SetMinValue(1);
    // Taken as a copy because the edit's change event writes to strText, and the same text is
    // counted again below.
    const std::string text = g_watermarkParam.strText.str();
    if (CControlUI* edit = FindSkinControl(m_pm, "Edit_WatermarkText")) edit->SetText(text.c_str());
    // The suggested size depends on the loaded picture, so the image comes first and the
    // calculation after it.
    if (m_pPreview && !m_strPreviewPath.empty()) {
        const RECT panel = PanelRect();
        m_pPreview->SetImageFile(m_strPreviewPath, panel.right - panel.left, panel.bottom - panel.top, 0);
        // No suggestion for an empty text.
        const int characters = static_cast<int>(Utf8ToUtf32Text(text).size());
        if (const int s = characters > 0 ? m_pPreview->CalcWatermarkFontSize(characters) : 0) {
            if (auto* slider = static_cast<CSliderUI*>(Control("sliderFontSize"))) slider->SetValue(s);
            if (CControlUI* edit = Control("Edit_FontSize")) edit->SetText(std::to_string(s).c_str());
        }
    }
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::FillFontList() {
    auto* combo = static_cast<CComboUI*>(FindSkinControl(m_pm, "Combo_FontName"));
    if (!combo) return;
    const std::string hei = HeiTiFace();
    int select = -1;
    const int count = static_cast<int>(g_fontsEnumerator.FontNames().size());
    // Bounded by both the name list and the enumerator's count, so GetFont isn't asked for an
    // index past either of them.
    for (int i = 0; i < count && i < g_fontsEnumerator.GetFontCount(); ++i) {
        const std::string& face = g_fontsEnumerator.GetFont(i).faceName;
        // Faces with an '@' are the variants for vertical writing and aren't offered.
        if (face.find('@') != std::string::npos) continue;
        auto* item = new CListLabelElementUI;
        item->SetAttribute("text", face.c_str());
        item->SetAttribute("tooltip", face.c_str());
        combo->Add(item);
        // The position in the combo is noted, not i, since skipped faces make the two differ: if
        // font 0 is skipped, font 1 becomes item 0. The first match wins when a face is listed
        // twice.
        if (select < 0 && face == hei) select = combo->GetCount() - 1;
    }
    // This selection reports, so Notify stores the face as strFontName. Without a match nothing is
    // selected and the record keeps its face.
    if (select >= 0) combo->SelectItem(select);
}

void CWatermarkSetWindow::SwitchMode(int mode) {
    const bool text = mode == 1;
    // Stored before any control changes, because IsTextMode, which Notify relies on, reads it.
    g_watermarkParam.nKind = text ? 1 : 0;
    if (CControlUI* o = Control("Watermark_txt1")) o->SetAttribute("selected", text ? "true" : "false");
    if (CControlUI* o = Control("Watermark_Pic1")) o->SetAttribute("selected", text ? "false" : "true");
    for (const char* name : kPictureControls) EnableControl(name, !text);
    for (const char* name : kTextControls) EnableControl(name, text);
    SetComboColour(Control("Combo_Pic_AlignHor"), text ? kInactiveText : kActiveText);
    for (const char* name : kTextCombos) SetComboColour(Control(name), text ? kActiveText : kInactiveText);
    for (const char* name : {"Combo_Pic_AlignHor", "sliderPicTrans"})
        if (CControlUI* c = Control(name)) c->SetAttribute("mouse", text ? "false" : "true");
    for (const char* name : kTextMouse)
        if (CControlUI* c = Control(name)) c->SetAttribute("mouse", text ? "true" : "false");
    for (const char* name : kPictureLabels) SetLabelColour(Control(name), text ? kInactiveText : kActiveText);
    for (const char* name : kTextLabels) SetLabelColour(Control(name), text ? kActiveText : kInactiveText);
    // Each mode keeps its own transparency in its slider, while the record holds only the active
    // one. With the text slider at 90 and the picture slider at 40, changing to picture mode sets
    // nTransparency to 40.
    auto* slider = static_cast<CSliderUI*>(Control(text ? "sliderTrans" : "sliderPicTrans"));
    SetTransparency(slider ? slider->GetValue() : g_watermarkParam.nTransparency, !text);
}

void CWatermarkSetWindow::SetTransparency(int value, bool fromPictureControls) {
    // Updates the record and the slider and edit of one side only; the other side keeps its value
    // for the next mode change. The range isn't checked here, so callers pass 0 to 100.
    g_watermarkParam.nTransparency = value;
    if (auto* slider = static_cast<CSliderUI*>(Control(fromPictureControls ? "sliderPicTrans" : "sliderTrans")))
        slider->SetValue(value);
    if (CControlUI* edit = Control(fromPictureControls ? "Edit_PicTrans" : "Edit_Trans"))
        edit->SetText(std::to_string(value).c_str());
}

void CWatermarkSetWindow::OnTransEdit(LPCTSTR edit, LPCTSTR slider) {
    CControlUI* e = Control(edit);
    if (!e) return;
    int value = 0;
    if (!ParseTransparency(e->GetText(), &value)) {
        // A refused entry is replaced by the value still in force, so the edit doesn't show a
        // number that isn't used.
        e->SetText(std::to_string(g_watermarkParam.nTransparency).c_str());
        return;
    }
    g_watermarkParam.nTransparency = value;
    if (auto* s = static_cast<CSliderUI*>(Control(slider))) s->SetValue(value);
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::OnFontSizeSlider() {
    auto* slider = static_cast<CSliderUI*>(Control("sliderFontSize"));
    if (!slider) return;
    const int value = std::clamp(slider->GetValue(), 1, 300);
    // Written back only when the limits changed it: 400 moves the slider to 300, while 120 is left
    // alone.
    if (value != slider->GetValue()) slider->SetValue(value);
    if (CControlUI* edit = Control("Edit_FontSize")) edit->SetText(std::to_string(value).c_str());
    // The slider counts preview pixels and the record holds the size at picture scale. A scale of
    // 0 makes StoredFontSize keep the value as it is.
    g_watermarkParam.nFontSize = StoredFontSize(value, m_pPreview ? m_pPreview->GetScale() : 0);
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::OnFontSizeEdit() {
    CControlUI* edit = Control("Edit_FontSize");
    if (!edit) return;
    const int typed = LeadingNumber(edit->GetText());
    const int value = std::clamp(typed, 1, 300);
    // The text is rewritten when the limits changed the number, 500 becoming 300, and also when it
    // isn't exactly the number read from it, as with trailing letters.
    if (value != typed || edit->GetText() != std::to_string(typed)) edit->SetText(std::to_string(value).c_str());
    if (auto* slider = static_cast<CSliderUI*>(Control("sliderFontSize"))) slider->SetValue(value);
    // Without a picture the scale is no measure: the size is kept as typed.
    const bool shown = m_pPreview && !m_pPreview->GetImageFile().empty();
    g_watermarkParam.nFontSize = StoredFontSize(value, shown ? m_pPreview->GetScale() : 0);
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::ChooseColour() {
    COLORREF colour = 0;
    // Leaving the colour dialog without a choice keeps the stored colour and the preview.
    if (!DuiColorDialog(m_hWnd, 0, colour)) return;
    g_watermarkParam.crColor = colour;
    UpdateColorButton();
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::UpdateColorButton() {
    const COLORREF c = g_watermarkParam.crColor;
    char text[16];
    // COLORREF keeps red in the lowest byte, while the skin wants red first, so the bytes are
    // taken from low to high: pure red, 0x0000FF, gives "0xFFff0000".
    std::snprintf(text, sizeof text, "0xFF%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    if (CControlUI* button = Control("Button_color")) button->SetAttribute("bkcolor", text);
}

void CWatermarkSetWindow::ChoosePicture() {
    // The main window's keyboard hook is off while the picker is up.
    HWND top = m_hWnd;
    while (HWND up = ::GetWindowOwner(top)) top = up;
    // Sent, not posted, so the owner has handled it before the picker opens. With no owner, top is
    // still this window and no message goes out.
    if (top != m_hWnd) ::SendMessage(top, WM_KEYHOOK_OFF, 0, 0);
    std::vector<CDuiString> paths;
    const bool chosen =
        DuiOpenFileDialog(m_hWnd, TranslateText("选择图片文件").c_str(),
                          (TranslateText("jpg文件(*.jpg)") + "|*.jpg;*.jpeg||").c_str(), "", "", false, paths);
    // Stands before the early return so that the hook comes back after a cancelled choice too.
    if (top != m_hWnd) ::PostMessage(top, WM_KEYHOOK_ON, 0, 0);
    if (!chosen || paths.empty()) return;
    g_watermarkParam.strPicturePath = std::string(paths.front());
    if (m_pPreview) m_pPreview->SetWatermarkImage(paths.front());
    ApplyWatermarkPreview();
}

void CWatermarkSetWindow::ApplyWatermarkPreview() {
    if (!m_pPreview) return;
    // The preview gets the whole record each time, so handlers needn't tell it which setting
    // changed.
    m_pPreview->SetWatermarkParam(g_watermarkParam);
    m_pPreview->SetPendingCommand(8);
    FitPreview();
    m_pPreview->RefreshView();
}
