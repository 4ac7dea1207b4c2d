#pragma once

#include "designer/BRDElement.h"

#include <QString>

#include <optional>

class LMImageUseTracker;

// Keeping the picture use counts right while photos are placed, replaced and
// removed in a product's design. Products are named by their catalogue ID
// path. Main thread only.
namespace photoelementsupport {

// Moves one use of the product from the element's picture to path (with a
// product), then gives the element the new picture.
void setImagePath(LMImageUseTracker &tracker, const QString &path, BRDPhotoElement &element,
                  const std::optional<QString> &productIDPath);

// Lowers the counts of the old element's photos, raises those of the new
// element's photos, then replaces the old element in its parent.
void replaceChild(LMImageUseTracker &tracker, const BRDElementPtr &oldElement, const BRDElementPtr &newElement,
                  const QString &productIDPath);

} // namespace photoelementsupport
