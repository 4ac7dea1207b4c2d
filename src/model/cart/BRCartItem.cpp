/*
 * Keeps a cart entry's own copy of a design and derives facts from it: an estimated size in bytes,
 * and whether its photos have valid paths. setDesign stores the copy and then has
 * updateEstimatedSize walk its photos, so the estimate belongs to that copy. The type comes from
 * the product alone.
 */
#include "model/cart/BRCartItem.h"

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"
#include "images/ImageSizeExtensions.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"

#include <QFileInfo>

namespace {

// Bytes of the order picture per pixel of its source.
constexpr double kBytesPerPixel = 0.21609043;

// An unknown local path gives a default QSize, which is invalid, so the caller leaves the picture
// out.
QSize pixelSizeOfPicture(const QString &imagePath)
{
    const QString local = BRImagePool::pool()->localPathForImageWithPath(imagePath);
    if (local.isEmpty())
        return {};
    return imagesize::pixelSizeOfFile(extensions::stringByResolvingAliasInPath(local));
}

} // namespace

BRCartItem::BRCartItem() = default;
BRCartItem::~BRCartItem() = default;

QList<BRDPhotoElementPtr> BRCartItem::photoElementsForFiles() const
{
    LMLogDebug("other item");
    return m_design ? m_design->allPhotoElements() : QList<BRDPhotoElementPtr>();
}

void BRCartItem::updateEstimatedSize()
{
    // 1. Read the lab's resolution.
    const BRProductPtr itemProduct = product();
    const BRProtocolDataPtr data = itemProduct ? itemProduct->protocolData() : nullptr;
    LMLogWarn("dots per mm seems to be %d", data ? data->dotsPerMm() : 0);
    // 2. to 4. Recomputed from nothing: adding the pictures to the former
    // estimate made it grow with every call.
    qint64 size = 0;
    for (const BRDPhotoElementPtr &photo : photoElementsForFiles()) {
        if (photo->imagePath().isEmpty())
            continue;
        const QSize pixels = pixelSizeOfPicture(photo->imagePath());
        // A picture of 4000 by 3000 pixels adds 12,000,000 times the factor, cut to 2593085.
        // Multiplying as double keeps large sizes from overflowing an int.
        if (pixels.isValid())
            size += qint64(double(pixels.width()) * double(pixels.height()) * kBytesPerPixel);
    }
    m_estimatedSize = size;
}

void BRCartItem::setDesign(const BRDElementPtr &design)
{
    // Matches only the stored copy itself, or null when none is stored. A design passed earlier is
    // copied again, so changes made to it since are taken over.
    if (design == m_design)
        return;
    m_design = design ? design->copy() : nullptr;
    updateEstimatedSize();
}

QString BRCartItem::type() const
{
    const BRProductPtr itemProduct = product();
    // The text before the first dot: "a.b.c" gives "a", and a path without a dot comes back whole.
    return itemProduct ? itemProduct->productIDPath().section(QLatin1Char('.'), 0, 0) : QString();
}

QList<BRDPhotoElementPtr> BRCartItem::photoElementsOfDesign(const BRDElementPtr &design)
{
    QList<BRDPhotoElementPtr> photos;
    if (!design)
        return photos;
    for (const BRDElementPtr &element : design->childrenWithType(BRDElement::PhotoType, true))
        if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element))
            photos.append(photo);
    return photos;
}

bool BRCartItem::checkForInvalidFiles(QStringList *missing) const
{
    return checkPhotosOfDesign(m_design, missing);
}

bool BRCartItem::checkPhotosOfDesign(const BRDElementPtr &root, QStringList *missing)
{
    if (missing)
        missing->clear();
    bool valid = true;
    for (const BRDPhotoElementPtr &photo : photoElementsOfDesign(root)) {
        // The loop goes on after a failure so that missing lists each bad photo; a path used twice
        // appears twice. A null root has no photos and counts as valid.
        if (photo->validImagePath())
            continue;
        valid = false;
        if (missing)
            missing->append(photo->imagePath());
        // The folders name the customer (home, albums); the file name is enough to find it.
        LMLogError("Missing image %@", QFileInfo(photo->imagePath()).fileName());
    }
    return valid;
}
