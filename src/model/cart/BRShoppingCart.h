#pragma once

#include "model/cart/BRCartItem.h"
#include "model/protocol/LMShoppingCartAccess.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class BRBook;
class BRPrintsCartItem;
class QByteArray;
using BRPrintsCartItemPtr = std::shared_ptr<BRPrintsCartItem>;
using BRCartItemList = QList<BRCartItemPtr>;

// Where the storage folder of BRShoppingCartFolderNameKey will be once the
// caller's save is complete (the designs' pictures point there); the same
// folder when missing. Pictures already there are linked, not copied.
inline const QString BRShoppingCartFinalFolderNameKey = QStringLiteral("BRShoppingCartFinalFolderNameKey");

// The one shopping cart of the running system: the designed products and
// photo books put into it, one prints item per print format, the product
// group of its contents with the lab's mixing rules, the edition's count and
// order-value limits, the totals and transfer data the lab protocol stores,
// and whether it changed. Reading and writing the cart file is the cart's
// too (BRShoppingCartFile.cpp). Main thread; its alerts are modal.
class BRShoppingCart : public QObject, public LMShoppingCartAccess
{
    Q_OBJECT

public:
    // The shared cart, created and registered as the cart access on first use.
    static BRShoppingCart *sharedShoppingCart();
    // Drops the shared cart (tests).
    static void resetForTests();

    BRShoppingCart();
    ~BRShoppingCart() override;

    // ---- Contents
    const QList<BRPrintsCartItemPtr> &prints() const { return m_prints; }
    const BRCartItemList &items() const { return m_items; }
    BRPrintsCartItemPtr printsCartItemForProduct(const BRProductPtr &product) const;
    // One prints item for the product itself, or one per child.
    void addPrintObject(const BRProductPtr &product) override;
    // A new prints item for that very format, whatever its children.
    BRPrintsCartItemPtr addPrintsItemForFormat(const BRProductPtr &format);
    void addItem(const BRCartItemPtr &item);
    void removeItemAtIndex(int index);
    // A prints item loses its entries to order; another item leaves the cart.
    void removeItem(const BRCartItemPtr &item);
    void resetCart();
    BRPrintsCartItemPtr printsItemAtIndex(int index) const { return m_prints.value(index); }
    // The prints item whose format's product root has that ID path.
    BRPrintsCartItemPtr printsItemForProductID(const QString &idPath) const;
    BRPrintsCartItemPtr printsItemForProduct(const BRProductPtr &product) const;
    // The prints item of that very format first, else printsItemForProductID.
    BRPrintsCartItemPtr printsItemForFormat(const BRProductPtr &format) const;

    QVariantMap transferInfo() const { return m_transferInfo; }
    void setTransferInfo(const QVariantMap &info) { m_transferInfo = info; }
    // The lab's totals under the TMSCart... keys, in cents.
    QVariantMap priceInfo() const { return m_priceInfo; }
    void setPriceInfo(const QVariantMap &info) { m_priceInfo = info; }
    std::optional<QStringList> mixableGroups() const { return m_mixableGroups; }
    void setMixableGroups(const std::optional<QStringList> &groups) { m_mixableGroups = groups; }
    QString description() const;
    // The designed products and books only.
    qint64 estimatedSizeInBytes() const;
    bool isEmpty() const override;

    // ---- Groups
    bool canAddGroup(const QString &group) const;
    // Empties the cart for another group (a null group: none).
    void setupForGroup(const QString &group);
    void setupForGroup(const QString &group, const QStringList &removingOnly);
    // May ask the user whether to empty the cart or remove offending groups.
    bool allowChangeToGroup(const QString &group);
    QStringList groupsInCart() const;
    QString group() const { return m_group; }
    void setGroup(const QString &group) { m_group = group; }
    bool containsBook(const BRBook &book) const;

    // ---- Limits
    // How many more pieces may be added; -1 when the order-value limit is reached.
    // The most of one product one cart may hold: the edition's setting, 9999 without one.
    static int productCountLimit();
    int maxMoreToAddToProduct(const BRProductPtr &product, const BRDElementPtr &design = nullptr,
                              bool checkingOnlyPrice = false) const;
    // A flat tree of group nodes and item leaves with "count" and "price"
    // (currency units), for the price list; not part of the catalogue.
    BRProductPtr fakeProductTree() const;
    bool containsProduct(const BRProductPtr &product, bool *only, bool ordered) const;
    bool containsProduct(const BRProductPtr &product, bool *only) const { return containsProduct(product, only, false); }
    bool containsProduct(const BRProductPtr &product) const { return containsProduct(product, nullptr, true); }
    int quantityOfProduct(const BRProductPtr &product) const;
    void prepareForOrder();

    // ---- File state
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    // Changed at some time and not empty.
    bool isModified() const { return m_isModified && !isEmpty(); }
    void setIsModified(bool modified) { m_isModified = modified; }

    // ---- Cart file (BRShoppingCartFile.cpp)
    // The cart file's XML; copies the pictures into the options'
    // BRShoppingCartFolderNameKey folder, which must not exist yet.
    std::optional<QByteArray> saveInFormat(int format, const QVariantMap &options, Error *error);
    // Replaces the contents with the file's (options' BRVKTRootPathAttribute:
    // the folder its picture folder is in). A read that stops on an error
    // changes nothing; items skipped (products not offered, books not found)
    // leave the rest read and answer false with error 8002.
    bool readFromData(const QByteArray &data, int *format, const QVariantMap &options, Error *error);

signals:
    void itemsChanged();
    void isEmptyChanged();

private:
    void contentsChanged();
    void removeAllPrints();
    void removeAllItems();
    void resetPrintsItem(BRPrintsCartItem &item);
    QHash<QString, QString> convertibilityTable();
    bool copyPictures(const QString &folder, const QString &finalFolder, QVariantMap *storageNames, Error *error);

    BRCartItemList m_items;
    QString m_group;
    QList<BRPrintsCartItemPtr> m_prints;
    QVariantMap m_transferInfo;
    QVariantMap m_priceInfo;
    std::optional<QStringList> m_mixableGroups;
    QString m_filePath;
    bool m_isModified = false;
    std::optional<QHash<QString, QString>> m_convertibility;
};
