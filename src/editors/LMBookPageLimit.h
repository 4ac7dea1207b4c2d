#pragma once

#include <QString>

#include "model/product/BRProduct.h"
#include "model/product/BookPageCounts.h"

class BRBook;

// How many printed pages a product variant allows, and whether switching a
// book to it would drop pages that hold the customer's pictures or texts.
// Pure; any thread.
class LMBookPageLimit
{
public:
    static inline const QString MaximumPagesParameter = bookpages::MaximumPagesParameter;
    // The question before pages with content are dropped.
    static inline const QString DeletePagesKey = QStringLiteral("Delete Pages");
    static inline const QString DeletePagesMessageKey = QStringLiteral(
        "You already placed pictures or text on your pages. These elements will be also deleted. Are you sure you want to delete pages?");

    // The lab's "book_pages_max", else the id of the product (or its parent)
    // read as a number; "Def" stands for 24.
    static int maximumPagesOfProduct(const BRProduct &product);
    // Whether a printed page from index first on holds a placed picture
    // (template pictures do not count) or a non-empty text.
    static bool pagesHoldContentFrom(const BRBook &book, int first);
};
