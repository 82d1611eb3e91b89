/*
 * Queries the file when windowinit arrives, writes the answers into the skin's labels and closes
 * with code 1 on a click on "closebtn".
 */
#include "core/ui/InfoDialog.h"

#include "core/JpegResolution.h"

CInfoDialog::CInfoDialog(LPCTSTR skinFile, CWindowWnd* owner) : CDuiWindowBase(skinFile), m_pOwner(owner) {}

LPCTSTR CInfoDialog::GetWindowClassName() const { return "CInfoDialog"; }

void CInfoDialog::FillLabels() {
    m_pWidth = FindSkinControl(m_pm, "Width");
    m_pHeight = FindSkinControl(m_pm, "Height");
    m_pUpdateTime = FindSkinControl(m_pm, "UpdateTime");
    m_pFileSize = FindSkinControl(m_pm, "FileSize");
    ImageFileInfo info;
    // The result is kept for GetQueryResult and not tested here: the labels are filled from info
    // whatever it is.
    m_nQueryResult = GetImageInfo(&info, m_strFilePath, 0);
    // One test covers both sides: 25000 x 300 leaves both labels empty, 20000 x 300 shows both.
    // Time and file size are shown either way.
    const bool shown =
        info.nWidth >= 0 && info.nWidth <= kMaxShownSide && info.nHeight >= 0 && info.nHeight <= kMaxShownSide;
    if (m_pWidth) m_pWidth->SetText(shown ? std::to_string(info.nWidth).c_str() : "");
    if (m_pHeight) m_pHeight->SetText(shown ? std::to_string(info.nHeight).c_str() : "");
    if (m_pUpdateTime) m_pUpdateTime->SetText(info.strModifyTime.c_str());
    if (m_pFileSize) m_pFileSize->SetText(info.strSize.c_str());
}

void CInfoDialog::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT) {
        FillLabels();
    } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == "closebtn") {
        Close(1);
    }
}
