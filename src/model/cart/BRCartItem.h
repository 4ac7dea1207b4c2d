#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class BRBook;
class BRCartItem;
class BRDElement;
class BRImage;
class BRProduct;
class Error;
namespace pugi {
class xml_node;
}

using BRCartItemPtr = std::shared_ptr<BRCartItem>;
using BRProductPtr = std::shared_ptr<BRProduct>;
using BRDElementPtr = std::shared_ptr<BRDElement>;

// Option keys of the cart file.
// The full path of the storage folder to create (saving a cart).
inline const QString BRShoppingCartFolderNameKey = QStringLiteral("BRShoppingCartFolderNameKey");
// The storage folder's name, written as "picture_foldername" (saving an item).
inline const QString BRVKTStorageFolderNameAttribute = QStringLiteral("BRVKTStorageFolderNameAttribute");
// The folder the storage folder name is relative to (reading an item).
inline const QString BRVKTRootPathAttribute = QStringLiteral("BRVKTRootPathAttribute");
// What the cart's picture copying named each picture path, a map from path
// to the name in the storage folder (saving prints).
inline const QString BRVKTStorageNamesAttribute = QStringLiteral("BRVKTStorageNamesAttribute");

// One line of the shopping cart, and the item of a designed product
// (calendar, card, gift) with its design and quantity. The lab protocols set
// its price and offset (currency units here; cents for prints) and keep the
// order images and meta file they make for it. Main thread.
class BRCartItem : public QObject
{
    Q_OBJECT

public:
    BRCartItem();
    ~BRCartItem() override;
    static BRCartItemPtr create() { return std::make_shared<BRCartItem>(); }

    float price() const { return m_price; }
    void setPrice(float price) { m_price = price; }
    float offset() const { return m_offset; }
    void setOffset(float offset) { m_offset = offset; }
    std::shared_ptr<BRImage> image() const { return m_image; }
    void setImage(const std::shared_ptr<BRImage> &image) { m_image = image; }

    // Recomputes the upload size estimate from the pictures of the design
    // (or book); a picture that cannot be opened adds nothing.
    virtual void updateEstimatedSize();
    // Bytes the item adds to the order upload (64-bit: carts pass 4 GiB).
    qint64 estimatedSizeInBytes() const { return m_estimatedSize; }

    BRDElementPtr design() const { return m_design; }
    // A different design is copied and the estimate recomputed.
    void setDesign(const BRDElementPtr &design);
    virtual BRProductPtr product() const { return m_product; }
    virtual void setProduct(const BRProductPtr &product) { m_product = product; }
    virtual int count() const { return m_count; }
    void setCount(int count) { m_count = count; }
    // The top-level group id of the product's ID path.
    QString type() const;
    QVariantList orderImages() const { return m_orderImages; }
    void setOrderImages(const QVariantList &images) { m_orderImages = images; }
    QVariantMap metaFile() const { return m_metaFile; }
    void setMetaFile(const QVariantMap &metaFile) { m_metaFile = metaFile; }

    // Just before an order is made (a book item freezes its book).
    virtual void prepareForOrder() {}
    // True when every picture file is there; missing ones go into missing.
    virtual bool checkForInvalidFiles(QStringList *missing) const;

    // ---- Cart file (BRCartItemVKT.cpp)

    // The item read from an "item" element of a cart file: a designed
    // product, a photo book item, or the cart's prints item that took the
    // print. Nothing, with the error, when the element cannot be read.
    static BRCartItemPtr initWithData(const pugi::xml_node &node, const QVariantMap &options, Error *error);
    // Format 0 appends the item's elements to parent; any other format
    // appends nothing and sets no error.
    bool saveInFormat(int format, pugi::xml_node &parent, const QVariantMap &options, Error *error);
    // The photo_def elements of a design at any depth (masks left out).
    static QList<std::shared_ptr<class BRDPhotoElement>> photoElementsOfDesign(const BRDElementPtr &design);
    // The "multi_page_def" of a design.
    static bool appendMultiPageDef(pugi::xml_node &item, BRDElement &design, const BRProductPtr &product,
                                   const QVariantMap &options, Error *error);

protected:
    virtual bool createVktData(pugi::xml_node &parent, const QVariantMap &options, Error *error);
    // The photos whose pictures the estimate and the file check look at.
    virtual QList<std::shared_ptr<class BRDPhotoElement>> photoElementsForFiles() const;
    void setEstimatedSize(qint64 size) { m_estimatedSize = size; }
    // The photo_def elements below root whose picture files are missing.
    static bool checkPhotosOfDesign(const BRDElementPtr &root, QStringList *missing);

private:
    qint64 m_estimatedSize = 0;
    BRProductPtr m_product;
    BRDElementPtr m_design;
    std::shared_ptr<BRImage> m_image;
    int m_count = 0;
    float m_price = 0;
    float m_offset = 0;
    QVariantList m_orderImages;
    QVariantMap m_metaFile;
};

Q_DECLARE_METATYPE(BRCartItemPtr)
