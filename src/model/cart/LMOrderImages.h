#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class BRDElement;
class BRDPhotoElement;

// The records of the order images a lab protocol writes for a cart item
// (BRCartItem::setOrderImages), one per photo of its design in the design's
// order, or one per print.
namespace orderimages {

// The source picture's path.
inline const QString OriginalFilenameKey = QStringLiteral("orgFilename");
// The written JPEG: a file name for a design's photo, a full path for a print.
inline const QString PathKey = QStringLiteral("path");
// The photo element the image was made from (a BRDElementPtr); designs only.
inline const QString ElementKey = QStringLiteral("element");

QVariantMap record(const QString &originalFilename, const QString &path,
                   const std::shared_ptr<BRDPhotoElement> &element = nullptr);
// The place of a photo without a picture, which keeps the records aligned
// with the design's photos.
QVariant nullRecord();
// The photo element of a record; none for a print's record or a null one.
std::shared_ptr<BRDPhotoElement> elementOfRecord(const QVariant &record);

} // namespace orderimages

// Points the design's photos at their order images, in place: each photo a
// record names stores the image's file name, takes the size of its image
// bounds and is centred on the visible part, so that the lab places the
// image where the photo showed it. Photos without a record stay as they are.
// The caller's design (a frozen order copy); the caller's thread.
void replaceImagesInDesignForOrder(BRDElement &design, const QVariantList &orderImages);
