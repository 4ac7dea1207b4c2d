#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "helpers/XMLTree.h"

// The records of the main window's category button bar: one per top-level
// category of the catalogue (and one for the cart first), each filled from
// the "button" entry of the edition's product information file, else from
// the defaults. Any thread; pure.
namespace LMCategoryButtons {

inline const QString NameKey = QStringLiteral("name");
inline const QString TitleKey = QStringLiteral("title");
inline const QString CartName = QStringLiteral("Cart");

// The ids the bar shows: "Cart" first unless the cart is disabled, then the
// catalogue's top-level ids in their order.
QStringList buttonIds(const QStringList &categoryIds, bool cartEnabled);
// One record per id; infoFile is the parsed "productinfo.xml" (may be null).
QVariantList recordsForIds(const QStringList &ids, const XMLTreePtr &infoFile);
// The record of one id, from its entry (may be null) or the defaults.
QVariantMap recordForId(const QString &id, const XMLTreePtr &entry);

} // namespace LMCategoryButtons
