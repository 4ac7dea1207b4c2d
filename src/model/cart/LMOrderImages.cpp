/*
 * Builds and reads the maps that tie a photo of a design to its written image file, and points a
 * design's photos at those files. Photos are matched by the address of their element, so the
 * records must hold the very elements of the design passed in; those of a copied design match
 * nothing.
 */
#include "model/cart/LMOrderImages.h"

#include <QFileInfo>
#include <QHash>

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"

namespace orderimages {

QVariantMap record(const QString &originalFilename, const QString &path, const std::shared_ptr<BRDPhotoElement> &element)
{
    QVariantMap result{{OriginalFilenameKey, originalFilename}, {PathKey, path}};
    // Stored as the base class pointer, the type elementOfRecord asks the variant for before it
    // casts back to a photo.
    if (element)
        result.insert(ElementKey, QVariant::fromValue(BRDElementPtr(element)));
    return result;
}

QVariant nullRecord()
{
    return QVariant::fromValue(nullptr);
}

std::shared_ptr<BRDPhotoElement> elementOfRecord(const QVariant &record)
{
    if (record.metaType() != QMetaType::fromType<QVariantMap>())
        return nullptr;
    return std::dynamic_pointer_cast<BRDPhotoElement>(record.toMap().value(ElementKey).value<BRDElementPtr>());
}

} // namespace orderimages

namespace {

// The visible part's offset from the frame's centre, in double precision;
// the rest of the centre stays in single precision.
float centreCoordinate(double parentLength, double boundsLength, double boundsOrigin)
{
    // With a parent of 100, bounds of 80 starting at 10 give an offset of 0 and a centre of 50;
    // starting at 4 they give 6 and 56.
    const double offset = (parentLength - boundsLength) / 2.0 - boundsOrigin;
    return float(parentLength) / 2.0f + float(offset);
}

} // namespace

void replaceImagesInDesignForOrder(BRDElement &design, const QVariantList &orderImages)
{
    // 1. Map each photo to its order file name.
    QHash<const BRDPhotoElement *, QString> fileNames;
    for (const QVariant &record : orderImages) {
        const std::shared_ptr<BRDPhotoElement> element = orderimages::elementOfRecord(record);
        if (element)
            fileNames.insert(element.get(), QFileInfo(record.toMap().value(orderimages::PathKey).toString()).fileName());
    }
    // 2. Warn when the counts differ.
    const QList<BRDPhotoElementPtr> photos = design.allPhotoElements();
    // Null records add nothing to the map and two records of one element count once. A difference
    // is only logged, and the matched photos are still changed.
    if (fileNames.size() != photos.size())
        LMLogWarn("defs=%d images=%d replace=%d", int(photos.size()), int(orderImages.size()), int(fileNames.size()));
    // 3. Point each photo at its file.
    for (const BRDPhotoElementPtr &photo : photos) {
        const auto found = fileNames.constFind(photo.get());
        if (found == fileNames.constEnd())
            continue;
        photo->setImagePathForStorage(*found);
        photo->setSize(photo->imageBoundsRect().size());
        // The bounds are read again after the resize, so that the centre is worked out from what
        // the photo reports at its new size.
        const QRectF bounds = photo->imageBoundsRect();
        const QSizeF parentSize = photo->parent() ? photo->parent()->size() : QSizeF(0.0, 0.0);
        photo->setCenter(QPointF(centreCoordinate(parentSize.width(), bounds.width(), bounds.x()),
                                 centreCoordinate(parentSize.height(), bounds.height(), bounds.y())));
    }
}
