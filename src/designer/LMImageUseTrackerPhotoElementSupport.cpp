/*
 * Adjusts a product's picture use counts in step with changes to the design. Both functions read
 * the old paths and update the tracker before they change the element or the tree, because the old
 * paths are what the counts were kept under. The keys combine product and picture path.
 */
#include "designer/LMImageUseTrackerPhotoElementSupport.h"

#include "designer/BRDPhotoElement.h"
#include "images/LMImageUseTracker.h"

namespace photoelementsupport {

namespace {
QList<BRDPhotoElementPtr> photosOf(const BRDElementPtr &element)
{
    return element ? element->allPhotoElements() : QList<BRDPhotoElementPtr>();
}
} // namespace

void setImagePath(LMImageUseTracker &tracker, const QString &path, BRDPhotoElement &element,
                  const std::optional<QString> &productIDPath)
{
    // Without a product no count changes, and only the element gets its new path.
    if (productIDPath) {
        if (!element.imagePath().isEmpty())
            tracker.unuseForKey(LMImageUseTracker::keyForProduct(*productIDPath, element.imagePath()));
        // The chosen source picture is released beside the placed one: with a placed, b chosen and
        // c new, a and b go down and c goes up.
        if (const QString chosen = element.sourceImagePath(); !chosen.isEmpty())
            tracker.unuseForKey(LMImageUseTracker::keyForProduct(*productIDPath, chosen));
        if (!path.isEmpty())
            tracker.useForKey(LMImageUseTracker::keyForProduct(*productIDPath, path));
    }
    element.setImagePath(path);
}

void replaceChild(LMImageUseTracker &tracker, const BRDElementPtr &oldElement, const BRDElementPtr &newElement,
                  const QString &productIDPath)
{
    // Counting goes photo by photo, so a picture placed twice is lowered twice. A null element has
    // no photos.
    for (const BRDPhotoElementPtr &photo : photosOf(oldElement)) {
        if (photo && !photo->imagePath().isEmpty())
            tracker.unuseForKey(LMImageUseTracker::keyForProduct(productIDPath, photo->imagePath()));
        if (const QString chosen = photo ? photo->sourceImagePath() : QString(); !chosen.isEmpty())
            tracker.unuseForKey(LMImageUseTracker::keyForProduct(productIDPath, chosen));
    }
    for (const BRDPhotoElementPtr &photo : photosOf(newElement)) {
        if (photo && !photo->imagePath().isEmpty())
            tracker.useForKey(LMImageUseTracker::keyForProduct(productIDPath, photo->imagePath()));
    }
    if (oldElement && oldElement->parent())
        oldElement->parent()->replaceChild(oldElement, newElement);
}

} // namespace photoelementsupport
