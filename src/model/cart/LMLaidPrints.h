#pragma once

#include <QVariantList>

class BRShoppingCart;

// The pictures laid on print formats but not yet put into the cart are the
// customer's work as much as the cart is: kept as a property list when the
// program quits, laid again on their formats when it starts. Main thread.
namespace laidprints {

// The entries of the cart's prints items not marked to order, each with its
// format's ID path, picture, count, cut and print settings.
QVariantList collect(const BRShoppingCart &cart);
// Lays the kept entries on their formats again, not marked to order; one
// whose format is no longer offered or whose picture file is gone is left
// out. Answers how many were laid.
int restore(BRShoppingCart &cart, const QVariantList &kept);

} // namespace laidprints
