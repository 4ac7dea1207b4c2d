/*
 * Works out how many pages photo books may have: a lab parameter comes first, then the product's
 * id, then its parent's, and a recursive walk takes the largest over a catalogue tree.
 */
#include "model/product/BookPageCounts.h"

#include "model/product/BRProductCategory.h"
#include "model/product/BRProtocolData.h"

#include <algorithm>

namespace bookpages {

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

int maximumOfProduct(const BRProduct &product)
{
    if (const BRProtocolDataPtr data = product.protocolData()) {
        const QVariant maximum = data->parameters().value(MaximumPagesParameter);
        if (maximum.isValid())
            return maximum.toInt();
    }
    QString id = product.attribute(kIdKey);
    // toInt() gives 0 for text that is no number: id "36" yields 36, while id "classic" moves on
    // to the parent. The parent's id is not tested, so without a usable one the result is 0.
    if (!idNamesAMaximum(id)) {
        const BRProductPtr parent = product.parent();
        id = parent ? parent->attribute(kIdKey) : QString();
    }
    return id == kDefaultId ? kDefaultMaximum : id.toInt();
}

int largestInCatalogue(const BRProductPtr &root)
{
    if (!root)
        return 0;
    int largest = root->categoryOfProduct() == BRCategoryPhotoBooks ? maximumOfProduct(*root) : 0;
    for (const BRProductPtr &child : root->children())
        largest = std::max(largest, largestInCatalogue(child));
    return largest;
}

} // namespace bookpages
