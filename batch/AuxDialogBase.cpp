/*
 * Builds a dialog's window from its skin file, with this object supplying the custom controls, and
 * keeps g_bProcessDialogOpen raised for the object's whole life, not just while the window shows.
 */
#include "batch/AuxDialogBase.h"

#include "batch/BusyRingUI.h"
#include "core/Globals.h"

CAuxDialogBase::CAuxDialogBase(LPCTSTR skinFile) : CDuiWindowBase(skinFile) { ++g_bProcessDialogOpen; }

CAuxDialogBase::~CAuxDialogBase() {
    m_worker.reset();
    --g_bProcessDialogOpen;
}

void CAuxDialogBase::SetOwnerRect(int left, int top, int right, int bottom) {
    m_rcOwner = RECT{left, top, right, bottom};
}

LPCTSTR CAuxDialogBase::GetWindowClassName() const { return "UISkinPickerDialog"; }

CControlUI* CAuxDialogBase::CreateControl(LPCTSTR pstrClass) { return CreateBusyRingControl(pstrClass); }

LRESULT CAuxDialogBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
    const LONG style = GetWindowLong(m_hWnd, GWL_STYLE);
    SetWindowLong(m_hWnd, GWL_STYLE, style | static_cast<LONG>(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    m_pm.Init(m_hWnd);
    CDialogBuilder builder;
    m_pm.AttachDialog(builder.Create(m_strSkinFile.c_str(), nullptr, this, &m_pm));
    m_pm.AddNotifier(this);
    // Runs last, once the controls of the skin are attached and this object listens to them.
    InitWindow();
    return 0;
}
