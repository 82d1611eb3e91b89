/*
 * Turns a skin tag into a newly allocated control, which the caller owns; null and unknown tags
 * give nullptr.
 */
#include "core/ui/ContainerOption.h"
#include "core/ui/DialogBuilderCallbackEx.h"
#include "core/ui/SliderExUI.h"
#include "core/ui/VerLayoutUIProCut.h"

#include <strings.h>

CControlUI* CreateCoreControl(LPCTSTR tag) {
    if (!tag) return nullptr;
    // Case is ignored, so "containerbutton" matches too.
    if (strcasecmp(tag, "ContainerButton") == 0) return new CContainerButton;
    if (strcasecmp(tag, "ContainerOption") == 0) return new CContainerOption;
    if (strcasecmp(tag, "SliderEx") == 0) return new CSliderExUI;
    if (strcasecmp(tag, "VerLayoutUIProCut") == 0) return new CVerLayoutUIProCut;
    return nullptr;
}
