#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "platform/Error.h"

class BRProduct;
class TMSProtocol;
using BRProductPtr = std::shared_ptr<BRProduct>;
using BRProductList = QList<BRProductPtr>;

// The shared owner of the catalogue tree: reads it on first use, answers
// category questions, maps category names to the main window's category
// buttons (segments), finds products by the older paths of saved books, lets
// the lab protocol attach its data at start-up, and gives the product lists
// their price information. Main thread.
class LMProductModel
{
public:
    // The catalogue read from the edition on first use; kept for the run.
    static LMProductModel *sharedModel();
    static void resetForTests();

    explicit LMProductModel(const BRProductPtr &root);

    BRProductPtr compatibilityProductForIDPath(const QString &path) const;
    // Enters every node below node with an info attribute "compatibility_ids"
    // under "<id of its parent>.<compatibility_ids>".
    void createCompatibilityProductsInProductTree(const BRProductPtr &node);

    void setRootProduct(const BRProductPtr &root) { m_rootProduct = root; }
    BRProductPtr rootProduct() const { return m_rootProduct; }
    // Why the shared model's catalogue could not be read; null when it was.
    const Error &loadError() const { return m_loadError; }
    // The top-level groups.
    BRProductList categories() const;

    // Segments: 0 "Prints", 1 "Poster", 2 "Rivozovo", 3 "Calendars",
    // 4 "PhotoBooks", 5 "Cart", 6 "PocketPhoto", 7 "PhotoCards".
    static QString nameForCategory(int segment);
    // 0 for a name that is no segment's.
    static int categoryForName(const QString &name);
    // As nameForCategory, without "Cart".
    static QString categoryNameForSegment(int segment);

    // The top-level groups of a product category; none when there is none.
    std::optional<BRProductList> productsOfCategory(int category) const;
    bool hasProductsOfCategory(int category) const;
    std::optional<QStringList> namesForCategory(int category) const;
    std::optional<QStringList> printCategoryNames() const;

    // The start-up step: calendar titles, the protocol's configuration and lab
    // data, and the cart's prints items. Answers the protocol.
    TMSProtocol *loadProtocol();
    void updateRootProduct();

    static QString productsFilePath();
    static QString productsInfoFilePath();

    // What a product list shows for a product: "title" and either
    // "hasSinglePrice" YES with "quantity", "price", "priceString", or
    // "hasSinglePrice" NO with "prices", one map per quantity level ("price",
    // "priceString", "priceRange" {"location", "length"}, "priceRangeString").
    QVariantMap priceInfoForProduct(const BRProductPtr &product, bool forCart) const;

private:
    void attachProtocolData(TMSProtocol *protocol);

    BRProductPtr m_rootProduct;
    Error m_loadError;
    QHash<QString, BRProductPtr> m_additionDict;
};
