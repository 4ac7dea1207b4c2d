#pragma once

#include <QString>

// The alert shown when the cart takes no more of a product, by the prints
// screen and by the cart panel alike. Main thread only.
namespace cartfullalert {

inline const QString Title = QStringLiteral("The cart is full");
inline const QString OrderValueReached = QStringLiteral("Maximal price of order reached.");
inline const QString CountReached =
    QStringLiteral("No more products of this kind can be added without removing some first.");

// The message key for what BRShoppingCart::maxMoreToAddToProduct answered:
// -1 is the order-value limit, anything else the count limit.
QString messageForAllowance(int allowance);

// Runs the alert ("OK" only) for that answer.
void run(int allowance);

} // namespace cartfullalert
