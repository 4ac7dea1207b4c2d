#pragma once

#include <QIcon>

// The capture sheet's pictures: the shutter's icon for a capture state
// (from the bundle's "ico_trigger*.png") and the self-timer and flash segments.
namespace capture_icons {
QIcon triggerIcon(int captureState);
QIcon selfTimerIcon();
QIcon flashIcon();
} // namespace capture_icons
