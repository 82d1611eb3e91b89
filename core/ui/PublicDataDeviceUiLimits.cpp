/*
 * Sets the visible or enabled state of a window's controls from device rules, in list order, so
 * the last effective rule for a property wins; rules without an effect or a control are skipped.
 */
#include "core/DeviceDescriptions.h"
#include "core/Globals.h"
#include "core/PublicData.h"
#include "platform/dui/UIlib.h"

void CPublicData::ApplyDeviceUiLimits(const std::string& skinFile, CPaintManagerUI& pm,
                                      const std::vector<CDeviceUILimit>& rules) {
    for (const CDeviceUILimit& rule : rules) {
        const auto effect = EvaluateDeviceUiRule(rule, skinFile, g_strModelCode);
        if (!effect) continue;
        CControlUI* control = pm.FindControl(rule.name.c_str());
        if (!control) continue;
        if (effect->visible)
            control->SetVisible(effect->state);
        else
            control->SetEnabled(effect->state);
    }
}
