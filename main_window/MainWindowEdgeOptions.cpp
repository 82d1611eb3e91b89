// The drawing-tool options and the page-edge line options of the
// auxiliary panes: which line the page-edge control edits, the point-move
// option that goes with a line, and deleting a curve.
#include "canvas/ImageControlEx3.h"
#include "main_window/MainWindow.h"

namespace {

// Turns option events of the tools and page-edge lines into calls on the picture controls.
// OnToolOptionChanged matches the sender's name, and EdgeLineOfOption maps a line option to the
// number stored in the edge control as its selected part. DeleteChosenLine later reads that stored
// part, so a line has to be chosen before it does anything.
bool IsOptionOn(CControlUI* control) {
    // A null control, or one without the Option interface, counts as off.
    auto* option = control ? static_cast<COptionUI*>(control->GetInterface("Option")) : nullptr;
    return option && option->IsSelected();
}

}  // namespace

// Names match case-sensitively; 0 means no line option, which lets OnToolOptionChanged return
// false.
int EdgeLineOfOption(const std::string& name) {
    struct Row {
        const char* name;
        int line;
    };
    static constexpr Row kLines[] = {{"optLineTopLeft", 2}, {"optLineTopRight", 4},    {"optLineleft", 8},
                                     {"optLineright", 16},  {"optLineBottomLeft", 32}, {"optLineBottomright", 64},
                                     {"optLinemiddle", 1}};
    for (const Row& row : kLines)
        if (name == row.name) return row.line;
    return 0;
}

bool MainWindow::IsEdgeLineChosen() const {
    CDuiPtrArray* group = const_cast<CPaintManagerUI&>(m_PaintManager).GetOptionGroup("bookclip");
    if (!group) return false;
    for (int i = 0; i < group->GetSize(); ++i)
        if (IsOptionOn(static_cast<CControlUI*>(group->GetAt(i)))) return true;
    return false;
}

// Options of the tools and panes; true when the event was theirs.
bool MainWindow::OnToolOptionChanged(TNotifyUI& msg) {
    const std::string name = msg.pSender ? std::string(msg.pSender->GetName()) : std::string();
    const bool on = IsOptionOn(msg.pSender);
    if (name == "tool_fill" || name == "tool_text") {
        if (!on) return true;
        m_nToolMode = name == "tool_fill" ? 7 : 8;
        if (m_pImageCtrl) m_pImageCtrl->SetEditMode(m_nToolMode);
    } else if (name == "tool_erase") {
        if (on && m_pImageCtrl) m_pImageCtrl->SetDrawTool(2);
    } else if (name == "OptMove" || name == "OptCurve") {
        if (on && m_pImageCtrl) m_pImageCtrl->SetBrushMode(name == "OptCurve" ? 1 : 0);
    } else if (name == "optMovePt") {
        // On only together with a line of the page edge.
        const bool lineChosen = IsEdgeLineChosen();
        // Forces the option to follow the group: switched on with no line chosen, it goes off
        // again. Once both agree, a repeated event changes nothing.
        if (on != lineChosen) SelectOption("optMovePt", lineChosen, SelectNotice::Notify);
    } else if (const int line = EdgeLineOfOption(name)) {
        // The line being switched off is still reported as handled, but only the newly selected
        // one acts.
        if (!on) return true;
        SelectOption("optMovePt", true, SelectNotice::Notify);
        EnableControl("DeleteLineBtn", line == 2 || line == 4 || line == 32 || line == 64);
        if (ImageControlEx3* edge = GetEdgeControl()) {
            edge->SetSelectedParts(line);
            // A different line still being drawn is restored before the overlay is redrawn; with 8
            // chosen and 2 in drawing, 2 is restored.
            if (edge->GetDrawingPart() != 0 && edge->GetDrawingPart() != line) {
                edge->RestoreEdge(edge->GetDrawingPart());
                edge->SetDrawingPart(0);
            }
            edge->DrawEdgeOverlay();
        }
        EnableControl("AucProcessPreViewBtn", true);
        EnableControl("AucProcessSaveBtn", true);
    } else {
        return false;
    }
    return true;
}

void MainWindow::DeleteChosenLine() {
    ImageControlEx3* edge = GetEdgeControl();
    if (!edge || edge->GetSelectedParts() == 0) return;
    edge->DeleteLine(edge->GetSelectedParts());
    edge->DrawEdgeOverlay();
    // Both buttons stay off here until something such as choosing a line enables them.
    EnableControl("AucProcessPreViewBtn", false);
    EnableControl("AucProcessSaveBtn", false);
}
