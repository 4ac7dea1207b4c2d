// What the product editor asks of the catalogue: which variant a family
// opens on, a calendar's variant by its start month, the category of the
// product shown, and the design a variant switch carries over.
#include "editors/ProductDisplay.h"

#include <algorithm>

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"

namespace {
const QString kDefChildKey = QStringLiteral("defchild");
const QString kCalTitleImageKey = QStringLiteral("cal_title_image");
const QString kCalMonthKey = QStringLiteral("calmonth");
const QString kCalYearKey = QStringLiteral("calyear");
constexpr int kMonthsAYear = 12;

std::optional<QDate> &todayOverride()
{
    static std::optional<QDate> date;
    return date;
}

// A variant's "id" holds its start month and year joined by "-", month
// first. A catalogue that names its variants instead ("September") gives
// the start as "calmonth" and "calyear" (this year when missing), which is
// what the month titles show. Without either there is no key.
std::optional<int> startMonthKey(const BRProductPtr &variant)
{
    const QStringList parts = variant->productID().split(QLatin1Char('-'));
    bool monthRead = false;
    bool yearRead = false;
    int month = 0;
    int year = 0;
    if (parts.size() >= 2) {
        month = parts.at(0).toInt(&monthRead);
        year = parts.at(1).toInt(&yearRead);
    } else if (!variant->attribute(kCalMonthKey).isEmpty()) {
        month = variant->attribute(kCalMonthKey).toInt(&monthRead);
        const QString yearText = variant->attribute(kCalYearKey);
        year = yearText.isEmpty() ? ProductDisplay::today().year() : yearText.toInt(&yearRead);
        yearRead = yearText.isEmpty() || yearRead;
    }
    if (!monthRead || !yearRead)
        return std::nullopt;
    return month + (year % 100) * kMonthsAYear;
}
} // namespace

// -1 when a starts before b, 1 otherwise (equal keys too). Variants without
// a key come after the keyed ones and keep their catalogue order.
int sortCalendarsByStartmonth(const BRProductPtr &a, const BRProductPtr &b)
{
    const std::optional<int> first = startMonthKey(a);
    const std::optional<int> second = startMonthKey(b);
    if (first && second)
        return *first < *second ? -1 : 1;
    return first && !second ? -1 : 1;
}

void ProductDisplay::setTodayForTests(const std::optional<QDate> &today)
{
    todayOverride() = today;
}

QDate ProductDisplay::today()
{
    return todayOverride().value_or(QDate::currentDate());
}

BRProductPtr ProductDisplay::selectedRootProduct() const
{
    const BRProductPtr product = ListDisplay::selectedProduct();
    return product ? product->productRoot() : nullptr;
}

BRProductPtr ProductDisplay::selectedRootProductInListView() const
{
    const BRProductPtr product = selectedProductInListView();
    return product ? product->productRoot() : nullptr;
}

QString ProductDisplay::BR_selectedProductcategoryName() const
{
    for (BRProductPtr node = ListDisplay::selectedProduct(); node; node = node->parent()) {
        if (!node->categoryName().isEmpty())
            return node->categoryName();
    }
    return {};
}

int ProductDisplay::productCategory() const
{
    return LMProductModelExtensions::categoryOfProduct(BR_selectedProductcategoryName());
}

bool ProductDisplay::isCalendar() const
{
    return productCategory() == BRCategoryCalendars;
}

void ProductDisplay::BR_addEditedProduct(const BRProductPtr &product)
{
    if (const BRProductPtr root = product ? product->productRoot() : nullptr)
        m_editedProducts.insert(root->productIDPath(), product);
}

BRProductPtr ProductDisplay::editingProduct(const BRProductPtr &product) const
{
    if (!product)
        return nullptr;
    // 1. The variant switched to last is opened as it was left, a
    // calendar's too: its start month was the user's choice.
    if (const BRProductPtr remembered = m_editedProducts.value(product->productIDPath()))
        return remembered;
    // 2. A calendar with a title picture stays the family; its design
    // still lies with a variant, found as for any other product.
    BRProductPtr node = product;
    if (product->categoryOfProduct() == BRCategoryCalendars)
        node = currentStartmonthNodeForCalendar(product);
    // 3. Down to the default leaf.
    while (!node->children().isEmpty()) {
        const QString defaultChild = node->attribute(kDefChildKey);
        BRProductPtr next = node->children().first();
        for (const BRProductPtr &child : node->children()) {
            if (!defaultChild.isEmpty() && child->productID() == defaultChild) {
                next = child;
                break;
            }
        }
        node = next;
    }
    return node;
}

BRProductPtr ProductDisplay::currentStartmonthNodeForCalendar(const BRProductPtr &calendar) const
{
    return currentStartmonthNodeForCalendar(calendar, today());
}

BRProductPtr ProductDisplay::currentStartmonthNodeForCalendar(const BRProductPtr &calendar, QDate today)
{
    if (!calendar)
        return nullptr;
    // 1. The calendar's first leaf.
    BRProductPtr leaf = calendar;
    while (!leaf->children().isEmpty())
        leaf = leaf->children().first();
    const BRProductPtr parent = leaf->parent();
    // 2. A calendar with a title picture stays the family.
    if (!parent || parent->attributes().contains(kCalTitleImageKey))
        return calendar;
    // 3. Its variants by start month.
    BRProductList variants = parent->children();
    std::stable_sort(variants.begin(), variants.end(),
                     [](const BRProductPtr &a, const BRProductPtr &b) { return sortCalendarsByStartmonth(a, b) < 0; });
    BRProductPtr chosen = variants.first();
    // 4. The last one that has started by today.
    const int todayKey = today.month() + (today.year() % 100) * kMonthsAYear;
    for (const BRProductPtr &variant : variants) {
        const std::optional<int> key = startMonthKey(variant);
        if (key && *key <= todayKey)
            chosen = variant;
    }
    return chosen;
}

BRDElementPtr ProductDisplay::designCarriedOver(const BRDElementPtr &oldDesign, const BRProductPtr &newProduct)
{
    const BRProductDesignPtr productDesign = newProduct ? newProduct->design() : nullptr;
    const BRDElementPtr templateDesign = productDesign ? productDesign->element() : nullptr;
    if (!templateDesign)
        return nullptr;
    // 1. The new design takes the old one's pictures and texts.
    templateDesign->makeFixed(1);
    const BRDElementPtr copy = templateDesign->copy();
    copy->createPhotoElements();
    if (oldDesign) {
        QList<BRDPhotoElementPtr> photos = oldDesign->allPhotoElements();
        copy->setPhotoElements(photos, true, true);
        copy->setTextualContents(oldDesign->allTextualContents());
    }
    return copy;
}
