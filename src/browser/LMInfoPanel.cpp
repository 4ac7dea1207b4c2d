/*
 * Holds one unowned panel pointer, null until registered; each registration replaces it.
 */
#include "browser/LMInfoPanel.h"

namespace {
LMInfoPanel *s_panel = nullptr;
} // namespace

LMInfoPanel *LMInfoPanel::sharedPanel()
{
    return s_panel;
}

void LMInfoPanel::registerPanel(LMInfoPanel *panel)
{
    s_panel = panel;
}
