#pragma once

#include <QRectF>

class BRBook;
class BRDElement;
class BRRenderer;

// The parts of a book's cover as the renderer drew it: the front (right) or
// back (left) cover without spine and wing. Used by the cover preview, the
// page painter of the previews and the lab order's cover picture. Any
// thread that owns the renderer.
namespace coverpart {

enum PartType { FrontPart = 0, BackPart = 1 };

// The part's rectangle in the renderer's last image, from its page rectangle
// and scaling factor.
QRectF pageDefRectForPartOfCoverPage(const BRDElement &coverPage, const BRBook &book, const BRRenderer &renderer,
                                     int pageType);

} // namespace coverpart
