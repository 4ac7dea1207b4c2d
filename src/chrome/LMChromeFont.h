#pragma once

#include <QFont>

// The interface font at the sizes the window designs give in points. The
// designs count one point per pixel, so sizes are set in pixels: a 12-point
// title then fits its 20-pixel bar on every screen density setting.
class LMChromeFont
{
public:
    static QFont systemFont(qreal points, bool bold = false);
    static constexpr qreal SmallSystemFontSize = 11;
};
