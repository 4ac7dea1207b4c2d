#include "editors/LMBookPageLimit.h"

#include "designer/BRBook.h"
#include "designer/BRDPrintElement.h"
#include "model/product/BRProtocolData.h"

namespace {
const QString kIdKey = QStringLiteral("id");
const QString kDefaultId = QStringLiteral("Def");
constexpr int kDefaultMaximum = 24;

// "Def", or a number other than 0.
bool idNamesAMaximum(const QString &id)
{
    return id == kDefaultId || id.toInt() != 0;
}
} // namespace

int LMBookPageLimit::maximumPagesOfProduct(const BRProduct &product)
{
    if (const BRProtocolDataPtr data = product.protocolData()) {
        const QVariant maximum = data->parameters().value(MaximumPagesParameter);
        if (maximum.isValid())
            return maximum.toInt();
    }
    QString id = product.attribute(kIdKey);
    if (!idNamesAMaximum(id)) {
        const BRProductPtr parent = product.parent();
        id = parent ? parent->attribute(kIdKey) : QString();
    }
    return id == kDefaultId ? kDefaultMaximum : id.toInt();
}

bool LMBookPageLimit::pagesHoldContentFrom(const BRBook &book, int first)
{
    const int count = book.printPagesCount();
    for (int index = std::max(first, 0); index < count; ++index) {
        const BRDPrintElementPtr page = book.printPageAtIndex(index);
        if (page && BRBook::isEditedPage(*page))
            return true;
    }
    return false;
}
