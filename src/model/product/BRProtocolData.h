#pragma once

#include <memory>

#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class BRProduct;
class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// The lab's data about one catalogue product: prices by quantity, surcharge,
// printed picture size and resolution. Each lab protocol attaches its own kind;
// this base gives the neutral answers every caller may rely on. Prices are in
// currency units (0.29 is 29 cents). Main thread.
class BRProtocolData
{
public:
    BRProtocolData() = default;
    virtual ~BRProtocolData();

    void setXMLString(const QString &text);
    QString XMLString() const { return m_XMLString; }
    virtual void setParameters(const QVariantMap &parameters) { m_parameters = parameters; }
    QVariantMap parameters() const { return m_parameters; }
    virtual void setXMLTree(const XMLTreePtr &tree) { m_XMLTree = tree; }
    XMLTreePtr xmlTree() const { return m_XMLTree; }
    // The product the data belong to; not owned.
    void setProduct(const std::shared_ptr<BRProduct> &product) { m_product = product; }
    std::shared_ptr<BRProduct> product() const { return m_product.lock(); }

    // Width and height of the printed picture in millimetres.
    // The neutral data know no picture: 0 x 0 (not Qt's invalid -1 x -1).
    virtual QSizeF pictureSize() const { return QSizeF(0, 0); }
    virtual int dotsPerMm() const { return 0; }

    // The price of one piece.
    virtual float defaultPriceForProduct(const BRProduct *product) const;
    virtual float defaultPriceForProduct(const BRProduct *product, bool forCD) const;
    float defaultPrice() const;
    float defaultPriceForCD(bool forCD) const;
    // The kind's own price entry for a selection; invalid in the base.
    virtual QVariant priceInfo(const QVariant &selection) const;

    // The surcharge added to the price.
    virtual float offsetPriceForProduct(const BRProduct *product) const;
    virtual float offsetPriceForProduct(const BRProduct *product, bool forCD) const;
    float offsetPrice() const;
    float offsetPriceForCD(bool forCD) const;
    virtual QVariant offsetPriceInfo(const QVariant &selection) const;

    // Quantity price levels; number counts from 1.
    virtual int numberOfPrices() const { return 1; }
    virtual int quantityForPriceNumber(int number) const;
    // Per piece when the product alone is ordered in that quantity.
    virtual float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const;
    virtual float offsetPriceForExclusivlyOrderedProductOfQuantity(int quantity) const;
    // Pictures a pocket photo product covers.
    virtual int coveredByPocket() const { return 0; }

private:
    QString m_XMLString;
    XMLTreePtr m_XMLTree;
    QVariantMap m_parameters;
    std::weak_ptr<BRProduct> m_product; // not owned
};
