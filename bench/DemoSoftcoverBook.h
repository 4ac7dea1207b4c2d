#pragma once

// The demo edition's softcover photo book, configured by its product and
// grown to a page count, for the benchmarks of the book's screens.

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"

namespace demosoftcover {

// Null when the application folder holds no demo edition (LUMARO_BUNDLE unset).
inline BRBookPtr bookWithPages(int pageCount)
{
    BRBookPtr book = BRBook::bookWithPath(
        Bundle::main().resourcePath() + QStringLiteral("/Catalogue/Books/Softcover.tms_pb"), nullptr);
    if (!book)
        return nullptr;
    const BRProductPtr product =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(product));
    while (book->pages().size() < pageCount)
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    return book;
}

} // namespace demosoftcover
