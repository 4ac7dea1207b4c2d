/*
 * Derives the values that describe a photo book in an order: its product and page positioning,
 * label text and colour, background codes, and the formatting of numbers and attributes. The
 * functions share no changing state and need no order of calls. bookProductOf climbs from the
 * item's product to its parents; the others work from the values or elements handed in.
 */
#include "protocols/dodi/DODIOrderParts.h"

#include "designer/BRBook.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace dodiorder {

namespace {

const QStringList kPositioningOneParents = {QStringLiteral("A4"), QStringLiteral("Sqr21"), QStringLiteral("PBooklet"),
                                            QStringLiteral("A5")};

// The integer value of the leading number of a text, 0 without one.
int leadingNumber(const QString &text)
{
    // A lone sign or a number beyond the int range also gives 0, since toInt fails on it;
    // "120_sky" gives 120.
    int end = 0;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toInt();
}

} // namespace

qint64 truncated(double value)
{
    return qint64(std::trunc(value));
}

QString attributeEscaped(const QString &value)
{
    QString text = value;
    // The ampersand must go first, or the ampersands the other replacements bring in would be
    // escaped again.
    return text.replace(u'&', QStringLiteral("&amp;"))
        .replace(u'<', QStringLiteral("&lt;"))
        .replace(u'>', QStringLiteral("&gt;"))
        .replace(u'"', QStringLiteral("&quot;"));
}

BookProduct bookProductOf(const std::shared_ptr<BRProduct> &itemProduct)
{
    BookProduct book;
    book.product = itemProduct;
    // The cover colour is read from the item's own product, so this must happen before the parent
    // takes its place. The positioning below then looks at the parent of that parent.
    if (itemProduct && itemProduct->useParentProductInProtocol()) {
        book.coverColor = itemProduct->attributes()
                              .value(BRBook::CoverBackgroundColorInformationAttributeName)
                              .toMap()
                              .value(BRBook::CoverBackgroundColorHexColorAttributeName)
                              .toString();
        book.product = itemProduct->parent();
    }
    const std::shared_ptr<BRProduct> parent = book.product ? book.product->parent() : nullptr;
    book.positioning = parent && kPositioningOneParents.contains(parent->productID()) ? 1 : 2;
    return book;
}

QString labelText(BRDTextElement &label)
{
    QString text = label.contentWithManualBreaksAndCroppedToVisible();
    text.remove(u'\r');
    text.replace(u'\n', QStringLiteral("\\n"));
    return text.replace(QStringLiteral(" \\n"), QStringLiteral("\\n"));
}

QColor labelColor(BRDTextElement &label)
{
    return label.attributedContents().attributes.color.value_or(label.color().value_or(Qt::black));
}

int backgroundCode(const BRDPhotoElement &photo, const BRDElement &side)
{
    const int number = leadingNumber(QFileInfo(photo.imagePath()).fileName().section(u'.', 0, 0));
    if (number <= 99)
        return number;
    // With a side 425 wide the half is 212: a centre at 232 gives 20, so 120 becomes 1120; at
    // 231.9 the difference is cut to 19 and 120 becomes 2120.
    const qint64 halfWidth = truncated(side.size().width()) / 2;
    return truncated(photo.center().x() - double(halfWidth)) >= 20 ? number + 1000 : number + 2000;
}

bool isDesignedProductGroup(const QString &group)
{
    return !group.isEmpty() && LMProductModelExtensions::categoryOfProduct(group) == BRCategoryPhotoFun;
}

} // namespace dodiorder
