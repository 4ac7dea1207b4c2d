// The category blocks of the price list and the order pages: header cells,
// one row per product, quantity levels and the fee table.
#include "order/LMInfoWriter.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringBuilder>

#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMHTMLText.h"
#include "platform/Format.h"
#include "prints/PrintsDisplay.h"

namespace {
const QString kCategoriesDisplayNameKey = QStringLiteral("dispname");
const QString kCategoriesHiddenKey = QStringLiteral("hidden");
const QString kCategoriesCountKey = QStringLiteral("count");
const QString kCategoriesPriceKey = QStringLiteral("price");
const QString kCategoriesPagesMaxKey = QStringLiteral("book_pages_max");
const QString kCategoriesPocketName = QStringLiteral("{pocket_photo}");
const QString kCategoriesMultipleShippingFees = QStringLiteral("MultipleShippingFees");
constexpr int kCategoriesMailDelivery = 1;

// Diagnostics outside the levelled log, as the page writer has always left them.
void categoriesConsole(const QString &line)
{
    qInfo().noquote() << line;
}

QString infoWriterShownName(const BRProductPtr &product)
{
    const QString key = product->attribute(kCategoriesDisplayNameKey);
    return key.isEmpty() ? QString() : LMConfiguration::shared()->localizedString(key);
}

// The product's group: its own category name, else the nearest ancestor's
// (the catalogue gives it to the group nodes only).
QString infoWriterGroupOf(const BRProductPtr &product)
{
    for (BRProductPtr node = product; node; node = node->parent()) {
        if (!node->categoryName().isEmpty())
            return node->categoryName();
    }
    return {};
}

// The node that carries a row's prices, whether its family's formats cost
// differently, and the dearest of them.
struct InfoWriterPriced
{
    BRProductPtr node;
    bool varying = false;
    float maximumPrice = 0.0f;
};

// Down the family to the node that carries the prices: its cheapest format.
// A large list asks this of every family, so each step reads the formats'
// prices once for the cheapest, the dearest and the highest price alike.
InfoWriterPriced infoWriterPricedNode(const BRProductPtr &product)
{
    InfoWriterPriced result{product};
    BRProductPtr &node = result.node;
    BRProductPtr listRoot;
    BRProduct::PriceExtremes prices;
    while (!node->protocolData() && !node->children().isEmpty()) {
        listRoot = node->productRoot();
        prices = node->priceExtremes();
        BRProductPtr next = prices.low ? prices.low : node;
        // The cheapest format's siblings are the same formats unless it heads a family of its own.
        const BRProductPtr dearest = next->productRoot() != listRoot ? next->highPricedProduct()
                                     : prices.high                   ? prices.high
                                                                     : next;
        if (next != dearest)
            result.varying = true;
        else if (!next->protocolData() && !next->children().isEmpty())
            next = next->children().first();
        if (next == node)
            break; // nothing cheaper below: the walk would never end
        node = next;
    }
    result.maximumPrice = listRoot && node->productRoot() == listRoot ? prices.maximum : node->maximumPrice();
    return result;
}
} // namespace

QString LMInfoWriter::LM_writeHTMLForCategory(const QString &categoryID, const BRProductPtr &category,
                                              const QString &categoryTemplate, bool forCart, bool writeHeaders, bool asTable)
{
    QStringList parts;
    categoryParts(parts, categoryID, category, categoryTemplate, forCart, writeHeaders, asTable);
    return parts.join(QString());
}

void LMInfoWriter::categoryParts(QStringList &parts, const QString &categoryID, const BRProductPtr &category,
                                 const QString &categoryTemplate, bool forCart, bool writeHeaders, bool asTable)
{
    // 1. Name the category.
    LMLogTrace("cat: %@", category->attributes());
    const QString name = infoWriterShownName(category);
    categoriesConsole(platform::format(QStringLiteral("%@ for %@"), name, categoryID));
    // 2. A category without a name or products is left out.
    if (name.isEmpty() || category->children().isEmpty()) {
        categoriesConsole(platform::format(QStringLiteral("Dont write %@"), category->productID()));
        return;
    }
    // 3. and 4. The table's headers.
    const QString nameEsc = htmltext::escaped(name);
    const QString headers = headerCells(nameEsc, forCart);
    // 5. and 6. Rows are appended to their table where they are written.
    QList<Table> tables;
    m_table = Table{headers, std::nullopt, QString()};
    QString feeGroup;
    for (const BRProductPtr &product : category->children()) {
        if (!LM_writeHTMLForProduct(product, forCart, m_table.rows)) {
            categoriesConsole(platform::format(QStringLiteral("Retry %@"), product->productIDPath()));
            tables.append(m_table);
            m_table = Table{headers, std::nullopt, QString()};
            if (!LM_writeHTMLForProduct(product, forCart, m_table.rows))
                continue; // a fresh table takes any levels; kept as a guard
        }
        if (!forCart && feeGroup.isEmpty())
            feeGroup = infoWriterGroupOf(product);
    }
    tables.append(m_table);
    m_table = Table();
    // 7. to 9. The fees and the category's picture.
    const QString fees = (!forCart && asTable) ? feeTable(feeGroup) : QString();
    const QString picture = htmltext::escaped(categoryPicturePath(category));
    // 10. The values are escaped, so none of them holds a placeholder.
    QString block = categoryTemplate;
    replaceFirst(block, QStringLiteral("{CATEGORY}"), nameEsc);
    replaceFirst(block, QStringLiteral("{IMAGE_ALT}"), nameEsc);
    replaceFirst(block, QStringLiteral("{IMAGE_PATH}"), picture);
    replaceFirst(block, QStringLiteral("{FEES}"), fees);
    // The rows, the bulk of the block, stay in their tables' strings, between
    // the template's two halves.
    const QString productsPlaceholder = QStringLiteral("{PRODUCTS}");
    const qsizetype at = block.indexOf(productsPlaceholder);
    if (at < 0) {
        parts << block;
        return;
    }
    parts << block.left(at);
    appendTablesParts(parts, tables, writeHeaders, asTable);
    parts << block.mid(at + productsPlaceholder.size());
}

QString LMInfoWriter::headerCells(const QString &escapedName, bool forCart) const
{
    const bool hidden = m_pricesHidden;
    if (!forCart) {
        return hidden ? platform::format(QStringLiteral("<th>%@</th>"), escapedName)
                      : platform::format(QStringLiteral("<th>%@</th><th id=\"right\">%@</th>"), escapedName,
                                         localized(QStringLiteral("price")));
    }
    if (hidden)
        return platform::format(QStringLiteral("<th id=\"left\">%@</th><th id=\"left\">%@</th>"),
                                localized(QStringLiteral("count")), localized(QStringLiteral("item")));
    return platform::format(
        QStringLiteral("<th id=\"left\">%@</th><th id=\"left\">%@</th><th id=\"right\">%@</th><th id=\"right\">%@</th>"),
        localized(QStringLiteral("count")), localized(QStringLiteral("item")), localized(QStringLiteral("single price")),
        localized(QStringLiteral("total price")));
}

void LMInfoWriter::appendTablesParts(QStringList &parts, const QList<Table> &tables, bool writeHeaders, bool asTable)
{
    // Each table's header row was grown while its own rows were written.
    for (const Table &table : tables) {
        if (asTable)
            parts << QStringLiteral("<table border=0><tr>") % table.headers % QStringLiteral("</tr>\n") << table.rows
                  << QStringLiteral("</table>");
        else if (writeHeaders)
            parts << QStringLiteral("<tr>") % table.headers % QStringLiteral("</tr>\n") << table.rows;
        else
            parts << table.rows;
    }
}

bool LMInfoWriter::LM_writeHTMLForProduct(const BRProductPtr &product, bool forCart, QString &rows)
{
    // 1. Hidden products stay out of the price list, and so do formats the
    // prints screen does not offer.
    if (!forCart && (extensions::boolValue(product->infoAttributes().value(kCategoriesHiddenKey).toString().toLower()) ||
                     !PrintsDisplay::offersFormat(product)))
        return true;
    // 2. and 3. The name and the node that carries the price.
    QString name = infoWriterShownName(product);
    const InfoWriterPriced found = infoWriterPricedNode(product);
    const BRProductPtr &priced = found.node;
    const bool varying = found.varying;
    const BRProtocolDataPtr dataPtr = priced->protocolData();
    const BRProtocolData *data = dataPtr.get();
    const bool hidden = m_pricesHidden;
    // 4. to 7., cart rows.
    if (forCart) {
        const int count = product->attribute(kCategoriesCountKey).toInt();
        const float price = product->attributes().value(kCategoriesPriceKey).toFloat() + (data ? data->offsetPrice() : 0.0f);
        // A row of no pieces shows its price as the unit price, as the cart screen does.
        const float unit = count != 0 ? price / float(count) : price;
        const QString pagesMax = data ? data->parameters().value(kCategoriesPagesMaxKey).toString() : QString();
        if (!pagesMax.isEmpty())
            name += platform::format(QStringLiteral(" (%@)"), pagesMax);
        const QString nameEsc = htmltext::escaped(name);
        if (hidden)
            rows += platform::format(QStringLiteral("<tr><td>%d</td><td>%@</td></tr>\n"), count, nameEsc);
        else
            rows += platform::format(
                QStringLiteral("<tr><td>%d</td><td>%@</td><td id=\"right\">%@</td><td id=\"right\">%@</td></tr>\n"),
                count, nameEsc, htmltext::escaped(money(unit)), htmltext::escaped(money(price)));
        return true;
    }
    // 4. to 7., price-list rows, a thousand of them on a large list: put
    // together directly rather than through the format parser.
    const QString nameEsc = htmltext::escaped(name);
    if (hidden) {
        rows += QStringLiteral("<tr><td>") % nameEsc % QStringLiteral("</td></tr>\n");
        return true;
    }
    const float defaultPrice = data ? data->defaultPrice() : 0.0f;
    const float price = defaultPrice + (data ? data->offsetPrice() : 0.0f);
    const bool singleLevel = data && pricedLevelCount(data) == 1;
    if (!singleLevel && !varying)
        return quantityRow(product, priced, data, nameEsc, rows);
    const QString priceText = found.maximumPrice > price
                                  ? localized(QStringLiteral("from")) + u' ' + money(defaultPrice)
                                  : money(price);
    rows += QStringLiteral("<tr><td>") % nameEsc % QStringLiteral("</td><td id=\"right\">") % htmltext::escaped(priceText) %
            QStringLiteral("</td></tr>\n");
    return true;
}

int LMInfoWriter::pricedLevelCount(const BRProtocolData *data)
{
    // A lab that prices a product at its first quantity only still names the
    // group's other levels: they are not free, and are left out.
    const int n = data ? data->numberOfPrices() : 0;
    int priced = std::min(n, 1);
    while (priced < n && data->defaultPriceForExclusivlyOrderedProductOfQuantity(data->quantityForPriceNumber(priced + 1)) > 0)
        ++priced;
    return priced;
}

bool LMInfoWriter::quantityRow(const BRProductPtr &product, const BRProductPtr &priced, const BRProtocolData *data,
                               const QString &escapedName, QString &rows)
{
    // 1. to 3. Quantity levels; a product with other levels starts a table of its own.
    const int n = pricedLevelCount(data);
    QList<int> levels;
    for (int k = 1; k <= n; ++k)
        levels.append(data->quantityForPriceNumber(k));
    if (m_table.quantities && *m_table.quantities != levels)
        return false;
    const bool first = !m_table.quantities.has_value();
    m_table.quantities = levels;
    // 4. and 5. A price for each level.
    const bool pocket = product->attribute(kCategoriesDisplayNameKey) == kCategoriesPocketName;
    rows += QStringLiteral("<tr><td>") % escapedName % QStringLiteral("</td>");
    for (int k = 1; k <= n; ++k) {
        const int q = levels.at(k - 1);
        float value = data->defaultPriceForExclusivlyOrderedProductOfQuantity(q);
        if (!(pocket && k == n))
            value += data->offsetPriceForExclusivlyOrderedProductOfQuantity(q);
        rows += QStringLiteral("<td  align=right>") % htmltext::escaped(money(value)) % QStringLiteral("</td>");
        if (!first)
            continue;
        if (pocket) {
            if (k == 1)
                m_table.headers += QStringLiteral("</tr><tr><th></th>");
            if (k < n)
                m_table.headers += platform::format(QStringLiteral("<th id=\"right\">%d %@ %d</th>"), q == 0 ? 1 : q,
                                                    localized(QStringLiteral("to")), priced->nextQuantityForQuantity(q) - 1);
            else
                m_table.headers += platform::format(QStringLiteral("<th id=\"right\">%@</th>"),
                                                    localized(QStringLiteral("any other")));
        } else if (k >= 2) {
            m_table.headers += platform::format(QStringLiteral("<th id=\"right\">%@ %d</th>"),
                                                localized(QStringLiteral("from")), q);
        }
    }
    // 6. Close the row.
    rows += QStringLiteral("</tr>\n");
    return true;
}

QString LMInfoWriter::feeTable(const QString &group) const
{
    // 1. The fees the lab charges for mail delivery.
    TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
    const std::optional<QVariantMap> fees = protocol ? protocol->calculateFeesForGroup(group, kCategoriesMailDelivery)
                                                     : std::nullopt;
    if (!fees)
        return {};
    // 2. and 3. A row for each fee.
    QString rows;
    const auto addRow = [&rows](const QString &label, const QString &amount) {
        rows += platform::format(QStringLiteral("<tr><td>%@</td><td id=\"right\">%@</td></tr>\n"), htmltext::escaped(label),
                                 htmltext::escaped(amount));
    };
    const qlonglong base = fees->value(TMSCartBase).toLongLong();
    if (base != 0)
        addRow(localized(QStringLiteral("base fee")), money(double(base) / 100.0));
    const qlonglong shipping = fees->value(TMSCartShipping).toLongLong();
    if (shipping != 0) {
        QString amount = money(double(shipping) / 100.0);
        if (fees->value(kCategoriesMultipleShippingFees).toBool())
            amount = platform::format(QStringLiteral("%@ %@"), localized(QStringLiteral("from")), amount);
        addRow(localized(QStringLiteral("shipping fee for mail")), amount);
    }
    // 4. No table without fees.
    if (rows.isEmpty())
        return {};
    return platform::format(QStringLiteral("<table><tr><th>%@</th><th id=\"right\">%@</th></tr>\n"),
                            localized(QStringLiteral("fees")), localized(QStringLiteral("price"))) +
           rows + QStringLiteral("</table>");
}

QString LMInfoWriter::categoryPicturePath(const BRProductPtr &category)
{
    const QString name = QStringLiteral("pricelist_") + category->categoryName().toLower();
    const QString png = pricelistPicturePath(name + QStringLiteral(".png"));
    if (!png.isEmpty() && QFileInfo::exists(png))
        return png;
    const QString jpg = pricelistPicturePath(name + QStringLiteral(".jpg"));
    if (jpg.isEmpty() || !QFileInfo::exists(jpg))
        categoriesConsole(platform::format(QStringLiteral("no image at path: %@"), jpg));
    return jpg;
}
