#pragma once

#include <memory>

class BRDElement;
class BRDView;
class BRProduct;

namespace qualitybadge {
// A click on a frame's quality badge: the photo is zoomed out step by step
// until the product's print resolution no longer warns, and the customer is
// told when even the whole picture stays too small. Main thread.
void clicked(BRDView &view, const std::shared_ptr<BRDElement> &element, const std::shared_ptr<BRProduct> &product);
} // namespace qualitybadge
