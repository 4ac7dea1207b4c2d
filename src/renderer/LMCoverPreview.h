#pragma once

#include <QImage>
#include <QString>

class BRBook;
class BRDElement;
class Error;

namespace photobookextensions {

// Writes "CoverPreview.jpg", the front cover without spine and wing, into
// folder and answers the rendered cover page (the document's icon); a null
// image with error 8202 when the cover cannot be rendered. forKORB has no
// effect here. The caller's thread; the renderer is its own.
QImage saveImageOfCover(const BRDElement &coverPage, const BRBook &book, const QString &folder, bool forKORB,
                        Error *error);

} // namespace photobookextensions
