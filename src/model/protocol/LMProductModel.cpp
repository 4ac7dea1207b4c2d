/*
 * Owns the catalogue tree and answers questions about it. sharedModel() reads the tree once and
 * fills the table of older paths; at start-up loadProtocol() then sets the calendar titles, lets
 * the lab protocol attach its data to the tree and passes the prints groups to the cart.
 * priceInfoForProduct() takes its amounts from that lab data, so a product without any counts as
 * costing 0. Category questions look at the top-level groups only.
 */
#include "model/protocol/LMProductModel.h"
#include "platform/BackgroundWork.h"

#include <mutex>

#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProductReader.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/LMShoppingCartAccess.h"
#include "model/protocol/TMSProtocol.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace {
constexpr int AdditionDictCapacity = 50;
const QString CompatibilityIDsKey = QStringLiteral("compatibility_ids");
const QString DisplayNameKey = QStringLiteral("dispname");
const QString PocketPhotoName = QStringLiteral("{pocket_photo}");

// Price information keys.
const QString HasSinglePriceKey = QStringLiteral("hasSinglePrice");
const QString CountKey = QStringLiteral("count");
const QString TitleKey = QStringLiteral("title");
const QString QuantityKey = QStringLiteral("quantity");
const QString PriceKey = QStringLiteral("price");
const QString PriceStringKey = QStringLiteral("priceString");
const QString PricesKey = QStringLiteral("prices");
const QString PriceRangeKey = QStringLiteral("priceRange");
const QString PriceRangeStringKey = QStringLiteral("priceRangeString");
const QString LocationKey = QStringLiteral("location");
const QString LengthKey = QStringLiteral("length");
const QString FromKey = QStringLiteral("from");
const QString ToKey = QStringLiteral("to");
const QString AnyOtherKey = QStringLiteral("any other");

// The segments of the main window's category buttons.
const QStringList &segmentNames()
{
    // The position in this list is the segment number, so inserting or moving a name renumbers the
    // segments behind it.
    static const QStringList names{
        QStringLiteral("Prints"),     QStringLiteral("Poster"), QStringLiteral("Rivozovo"),
        QStringLiteral("Calendars"),  QStringLiteral("PhotoBooks"), QStringLiteral("Cart"),
        QStringLiteral("PocketPhoto"), QStringLiteral("PhotoCards")};
    return names;
}
// Must stay the index of "Cart" in segmentNames().
constexpr int CartSegment = 5;

// Guards the creation and the reset of the shared model, not the calls made on it.
std::mutex g_mutex;
std::unique_ptr<LMProductModel> g_sharedProductModel;

QString localized(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

QString formatted(float amount)
{
    return extensions::currencyFormatter().stringFromNumber(amount);
}

QVariantMap range(int location, int length)
{
    return {{LocationKey, location}, {LengthKey, length}};
}
} // namespace

LMProductModel *LMProductModel::sharedModel()
{
    // Held while the catalogue is read, so a second caller waits for the finished model instead of
    // reading again. The mutex is not recursive: nothing called in this block may call
    // sharedModel().
    std::lock_guard lock(g_mutex);
    if (!g_sharedProductModel) {
        Error error;
        const BRProductPtr root =
            BRProduct::productWithContentsOfFile(productsFilePath(), productsInfoFilePath(), &error);
        if (!error.isNull())
            LMLogError("Could not read the product definitions at %@: %@", productsFilePath(),
                       error.localizedRecoverySuggestion());
        // The model is created even when reading failed. It then has no root, keeps the error for
        // loadError(), and later calls do not try to read again.
        g_sharedProductModel = std::make_unique<LMProductModel>(root);
        g_sharedProductModel->m_loadError = error;
        if (root)
            g_sharedProductModel->createCompatibilityProductsInProductTree(root);
    }
    return g_sharedProductModel.get();
}

// Pointers obtained from sharedModel() dangle after this; the next call reads the catalogue anew.
void LMProductModel::resetForTests()
{
    backgroundwork::stopAllBeforeReset("LMProductModel");
    std::lock_guard lock(g_mutex);
    g_sharedProductModel.reset();
}

LMProductModel::LMProductModel(const BRProductPtr &root) : m_rootProduct(root)
{
    // Only saves rehashing while the table fills; it may grow beyond this.
    m_additionDict.reserve(AdditionDictCapacity);
}

BRProductPtr LMProductModel::compatibilityProductForIDPath(const QString &path) const
{
    // An unknown path gives a null pointer.
    return m_additionDict.value(path);
}

void LMProductModel::createCompatibilityProductsInProductTree(const BRProductPtr &node)
{
    for (const BRProductPtr &child : node->children()) {
        const QVariant ids = child->infoAttributes().value(CompatibilityIDsKey);
        // The key holds the id of the direct parent only, not the whole path from the root: a
        // child with "12" below "books" is entered as "books.12". If two children produce the same
        // key, the one visited later replaces the earlier.
        if (ids.isValid())
            m_additionDict.insert(platform::format(QStringLiteral("%@.%@"), node->productID(), ids.toString()), child);
        if (!child->children().isEmpty())
            createCompatibilityProductsInProductTree(child);
    }
}

BRProductList LMProductModel::categories() const
{
    // Without a root the list is empty, so the category questions built on it answer "none"
    // instead of failing.
    return m_rootProduct ? m_rootProduct->children() : BRProductList();
}

QString LMProductModel::nameForCategory(int segment)
{
    return segment >= 0 && segment < segmentNames().size() ? segmentNames().at(segment) : QString();
}

int LMProductModel::categoryForName(const QString &name)
{
    const int segment = int(segmentNames().indexOf(name));
    // 0 is also the segment of "Prints", so a caller cannot tell an unknown name from that one.
    return segment < 0 ? 0 : segment;
}

QString LMProductModel::categoryNameForSegment(int segment)
{
    return segment == CartSegment ? QString() : nameForCategory(segment);
}

std::optional<BRProductList> LMProductModel::productsOfCategory(int category) const
{
    BRProductList groups;
    for (const BRProductPtr &group : categories()) {
        if (group->categoryOfProduct() == category)
            groups.append(group);
    }
    // An empty list is never returned: hasProductsOfCategory() and namesForCategory() take a
    // present value to mean at least one group.
    return groups.isEmpty() ? std::nullopt : std::optional(groups);
}

bool LMProductModel::hasProductsOfCategory(int category) const
{
    return productsOfCategory(category).has_value();
}

std::optional<QStringList> LMProductModel::namesForCategory(int category) const
{
    const std::optional<BRProductList> groups = productsOfCategory(category);
    if (!groups)
        return std::nullopt;
    QStringList names;
    for (const BRProductPtr &group : *groups)
        names.append(group->productID());
    // These are the groups' ids, not the names shown to the user.
    return names;
}

std::optional<QStringList> LMProductModel::printCategoryNames() const
{
    return namesForCategory(BRCategoryPrints);
}

TMSProtocol *LMProductModel::loadProtocol()
{
    // 1. Take the lab's protocol.
    TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
    // 2. Calendar title pictures, before the lab data are attached.
    for (const BRProductPtr &group : productsOfCategory(BRCategoryCalendars).value_or(BRProductList()))
        BRProductReader::setupCalendars(group);
    // 3./4.
    attachProtocolData(protocol);
    // 5. One prints item per print format.
    if (LMShoppingCartAccess *cart = LMShoppingCartAccess::shared()) {
        // Without a root there are no groups, and the cart is left as it is.
        for (const BRProductPtr &group : productsOfCategory(BRCategoryPrints).value_or(BRProductList()))
            cart->addPrintObject(group);
    }
    // 6. Hand it back.
    return protocol;
}

// Attaches the lab data again without repeating the calendar titles or adding the cart's prints
// items a second time.
void LMProductModel::updateRootProduct()
{
    attachProtocolData(LMProtocolController::sharedController()->networkProtocol());
}

void LMProductModel::attachProtocolData(TMSProtocol *protocol)
{
    // The error is kept across both steps, so a configuration error is
    // reported by both.
    Error error;
    // Runs before the check for a root, so the protocol is configured even when the catalogue
    // could not be read. A failure here is logged and does not keep setupProducts() from running.
    protocol->loadProtocolConfiguration(&error);
    if (!error.isNull())
        LMLogError("Could not load protocol configuration: %@", error.localizedDescription());
    if (!m_rootProduct)
        return;
    protocol->setupProducts(m_rootProduct, &error);
    if (!error.isNull())
        LMLogError("Could not setup products: %@", error.localizedDescription());
}

QString LMProductModel::productsFilePath()
{
    return LMFileFormats::productsFilePath();
}

QString LMProductModel::productsInfoFilePath()
{
    return LMFileFormats::productsInfoFilePath();
}

QVariantMap LMProductModel::priceInfoForProduct(const BRProductPtr &product, bool forCart) const
{
    // The cart's form is asked by nobody; it answers what the lists get.
    Q_UNUSED(forCart);
    // 1. Find the product's title.
    const QString rawName = product->attribute(DisplayNameKey);
    const QString title = localized(rawName);
    // 2. Down to a node with lab data, noting whether the prices differ.
    BRProductPtr priced = product;
    bool hasPriceRange = false;
    // Follows the cheapest child downwards until a node has lab data, has no children or names
    // itself as its cheapest. The spread is tested on the node just reached: if its dearest
    // product is another one, the prices count as a range, and the flag stays set for the rest of
    // the descent.
    while (!priced->protocolData() && !priced->children().isEmpty()) {
        const BRProductPtr low = priced->lowPricedProduct();
        if (low == priced)
            break; // no child has a price to descend to
        priced = low;
        if (priced != priced->highPricedProduct()) {
            hasPriceRange = true;
            continue;
        }
        if (priced->lowPricedProduct() == priced)
            break;
    }
    // 3. Read its price.
    const BRProtocolDataPtr data = priced->protocolData();
    const float defaultPrice = data ? data->defaultPrice() : 0.0f;
    const float offset = data ? data->offsetPrice() : 0.0f;
    const float total = defaultPrice + offset;
    // False without lab data as well, so such a product is listed by quantity level unless a range
    // was found on the way down.
    const bool singlePrice = data && data->numberOfPrices() == 1;
    // 4. Write the amount.
    const QString amount = priced->maximumPrice() > total
                               ? platform::format(QStringLiteral("%@ %@"), localized(FromKey), formatted(defaultPrice))
                               : formatted(total);
    // 5. An unbranded edition shows no prices.
    if (BRPreferences::preferences()->bundleBoolValue(BRIsUnbrandedOrvikVersion))
        return {{HasSinglePriceKey, singlePrice}, {CountKey, 1}, {TitleKey, title}};
    // 6. A single price or range needs one entry.
    if (singlePrice || hasPriceRange)
        return {{HasSinglePriceKey, true}, {QuantityKey, 1}, {PriceKey, total}, {PriceStringKey, amount},
                {TitleKey, title}};
    // 7. One entry per quantity level.
    QVariantList prices;
    // No lab data means no levels: the loop below, which uses data unchecked, does not run, and
    // the result carries an empty "prices" list.
    const int levels = data ? data->numberOfPrices() : 0;
    // Compares the raw name, not the localized title, so the test does not depend on the
    // interface's language.
    const bool pocket = rawName == PocketPhotoName;
    for (int k = 1; k <= levels; ++k) {
        const int quantity = data->quantityForPriceNumber(k);
        float price = data->defaultPriceForExclusivlyOrderedProductOfQuantity(quantity);
        // The surcharge goes into the price of every level except the last one of the pocket
        // photo.
        if (!(pocket && k == levels))
            price += data->offsetPriceForExclusivlyOrderedProductOfQuantity(quantity);
        QVariantMap level{{PriceKey, price}, {PriceStringKey, formatted(price)}};
        if (pocket) {
            const int next = priced->nextQuantityForQuantity(quantity);
            // A pocket level ends one piece before the next begins: with levels starting at 10 and
            // 25, the first reads "10", the localized "to", "24". The last level has no upper end
            // and gets the "any other" text instead.
            if (k < levels) {
                level.insert(PriceRangeStringKey,
                             platform::format(QStringLiteral("%d %@ %d"), quantity, localized(ToKey), next - 1));
                level.insert(PriceRangeKey, range(quantity, next - 1));
            } else {
                level.insert(PriceRangeStringKey, localized(AnyOtherKey));
                level.insert(PriceRangeKey, range(quantity, 0));
            }
        } else {
            // The first level gets no "priceRangeString", so whoever reads the map must expect the
            // key to be absent. A later level starting at 50 reads as the localized "from"
            // followed by 50.
            if (k > 1)
                level.insert(PriceRangeStringKey, platform::format(QStringLiteral("%@ %d"), localized(FromKey), quantity));
            level.insert(PriceRangeKey, range(quantity, 0));
        }
        prices.append(level);
    }
    return {{HasSinglePriceKey, false}, {PricesKey, prices}, {TitleKey, title}};
}
