#pragma once

#include "designer/BRDElement.h"

class BRDView;

// The click on a picture frame's quality badge, the same in every editor:
// the photo's zoom is lowered by 0.1 at a time, not below 1.0, until the
// warning goes; when it is still there at 1.0 the customer is told. Main thread.
namespace photoquality {
void lowerZoomUntilGood(BRDView &view, const BRDElementPtr &frame, float dotsPerMm);
}
