/*
 * Answers page limit questions about a product and a book without changing either.
 */
#include "editors/LMBookPageLimit.h"

#include "designer/BRBook.h"
#include "designer/BRDPrintElement.h"
#include "model/product/BookPageCounts.h"

#include <algorithm>

int LMBookPageLimit::maximumPagesOfProduct(const BRProduct &product)
{
    return bookpages::maximumOfProduct(product);
}

bool LMBookPageLimit::pagesHoldContentFrom(const BRBook &book, int first)
{
    const int count = book.printPagesCount();
    // A negative first starts at page 0; one at or past the count finds nothing. Missing pages are
    // passed over.
    for (int index = std::max(first, 0); index < count; ++index) {
        const BRDPrintElementPtr page = book.printPageAtIndex(index);
        if (page && BRBook::isEditedPage(*page))
            return true;
    }
    return false;
}
