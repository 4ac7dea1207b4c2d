#pragma once

#include <QString>

#include "model/product/BRProduct.h"

// How many printed pages the catalogue's photo books allow. Pure; any thread
// while the catalogue stays as it is.
namespace bookpages {

inline const QString MaximumPagesParameter = QStringLiteral("book_pages_max");

// The lab's "book_pages_max", else the id of the product (or its parent)
// read as a number; "Def" stands for 24.
int maximumOfProduct(const BRProduct &product);
// The most pages any photo book at or below root allows; 0 when the
// catalogue holds none.
int largestInCatalogue(const BRProductPtr &root);

} // namespace bookpages
