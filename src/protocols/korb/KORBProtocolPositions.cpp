// The cart as the KORB service reads it: the order positions of the order
// itself and of the coupon check, and the cart items of the server's cart
// calculation.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"

#include <QDir>
#include <QFileInfo>

using korbvalues::isMap;
using korbvalues::wholeNumber;

namespace {

// Turns a cart into the list of records the KORB service takes, in one of three forms: for the
// order, for a coupon check and for the server's cart calculation. LM_orderPositionsForCart puts
// the form into a Mode, which the helpers consult to choose the record type and where pictures
// come from. Prints give one position per picture, other items one position each. The order form
// reads the items' order images and the sizes of files below the base directory, so both have to
// exist before it is built.
const QString ItemIDKeyPositions = QStringLiteral("itemID");
const QString CountKeyPositions = QStringLiteral("count");
const QString CoverPreviewFileName = QStringLiteral("CoverPreview.jpg");

// How the positions describe the cart.
struct Mode
{
    // The coupon flag decides where pictures come from, the cart flag which record is built. The
    // cart calculation sets both, so order() is false for it too.
    bool coupon = false;
    bool cart = false;
    QString folder;
    bool order() const { return !coupon; }
};

qlonglong productIDOf(const BRProductPtr &product)
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    // An item without a product or protocol data is sent with product id 0 instead of being left
    // out.
    return data ? wholeNumber(data->parameters().value(QStringLiteral("productID"))) : 0;
}

// The size of an order file; 0 for a file that is missing.
qint64 orderFileSize(const Mode &mode, const QString &name)
{
    return QFileInfo(QDir(mode.folder).filePath(name)).size();
}

// A picture record: sizes and source names only in order mode.
QVariantMap pictureFile(const Mode &mode, const QString &name, const QString &originalFilename, const QVariant &optimize)
{
    QVariantMap file = KORBTypes::TFile();
    WSCoreObject::addSpecialValue(mode.order() ? orderFileSize(mode, name) : 0, QStringLiteral("xsd:long"),
                                  QStringLiteral("filesize"), file);
    // Only the bare file name is passed on: "album/IMG_1.jpg" becomes "IMG_1.jpg".
    if (mode.order() && !originalFilename.isEmpty())
        file.insert(QStringLiteral("orgFilename"), QFileInfo(originalFilename).fileName());
    file.insert(QStringLiteral("name"), name);
    // An invalid value means the caller has no say on optimizing, as with designed items; the
    // field then keeps what the empty record holds.
    if (optimize.isValid())
        file.insert(QStringLiteral("optimize"), optimize);
    return file;
}

QVariantMap additionalParam(const QString &name, const QVariant &value)
{
    QVariantMap param = KORBTypes::TAdditionalParam();
    param.insert(QStringLiteral("name"), name);
    param.insert(QStringLiteral("value"), value);
    return param;
}

// The print's cut and paper as the position's parameters.
void addPrintInfo(const BRPrintsCartItem &item, const QString &originalFilename, QVariantMap &position)
{
    // The print info is looked up by the original file name, not by the name of the order file. A
    // picture without print info leaves the position unchanged.
    const LMPrintInfoPtr info = item.printInfoForImageAtPath(originalFilename);
    if (!info)
        return;
    const QVariantMap userInfo = info->userInfo();
    const QVariant option = userInfo.value(LMPrintInfoOptionKey);
    if (option.isValid()) {
        const int cut = option.toInt();
        // Cuts 1 and 4 send crop as true and cut 3 sends it as false. For any other value no
        // parameter is sent, which is not the same as sending false.
        if (cut == 1 || cut == 4 || cut == 3)
            WSCoreObject::addNamedArray({additionalParam(QStringLiteral("crop"), cut != 3)},
                                        QStringLiteral("additionalParams"), position);
    }
    const QString paperType = userInfo.value(LMPrintInfoPaperTypeKey).toString();
    if (!paperType.isEmpty())
        position.insert(QStringLiteral("paperType"), korbvalues::paperTypeText(paperType));
}

// One position (or cart item) per picture of the prints.
void appendPrintPositions(BRPrintsCartItem &item, const Mode &mode, QVariantList &positions)
{
    const qlonglong productID = productIDOf(item.product());
    // A cart line carries the item's id where the other forms carry the picture. Every picture of
    // one item repeats that id, which is why the reply's lines are added up per object.
    const auto append = [&](const QString &name, const QString &originalFilename, int count, bool optimize) {
        QVariantMap position = mode.cart ? KORBTypes::TCartItem() : KORBTypes::TOrderPosition();
        position.insert(QStringLiteral("productID"), productID);
        position.insert(QStringLiteral("quantity"), count);
        addPrintInfo(item, originalFilename, position);
        if (mode.cart)
            position.insert(ItemIDKeyPositions, KORBProtocol::cartObjectID(item));
        else
            position.insert(QStringLiteral("pictures"), pictureFile(mode, name, originalFilename, optimize));
        positions.append(position);
    };
    // For the order the names and counts come from the order image records, and each record's
    // original name serves to find its cut, paper and optimizing.
    if (mode.order()) {
        for (const QVariant &value : item.orderImages()) {
            if (!isMap(value))
                continue;
            const QVariantMap record = value.toMap();
            const QString original = record.value(orderimages::OriginalFilenameKey).toString();
            append(record.value(orderimages::PathKey).toString(), original,
                   int(wholeNumber(record.value(CountKeyPositions))), item.appliesOptimizationForImageAtPath(original));
        }
        return;
    }
    // Without order files the entry's own path stands for both the name and the original.
    for (const LMPrintEntry &entry : item.imagesToOrder())
        append(entry.path, entry.path, entry.count, item.appliesOptimizationForImageAtPath(entry.path));
}

QList<BRDPhotoElementPtr> photosOfItem(const BRCartItem &item)
{
    if (const auto *bookItem = dynamic_cast<const LMBookCartItem *>(&item)) {
        // The book made for the order is preferred to the one being edited. Without a book or a
        // root element the item simply has no photos.
        const BRBookPtr book = bookItem->orderBook() ? bookItem->orderBook() : bookItem->book();
        const BRDElementPtr root = book ? book->photoBookElement() : nullptr;
        return root ? root->allPhotoElements() : QList<BRDPhotoElementPtr>();
    }
    return item.design() ? item.design()->allPhotoElements() : QList<BRDPhotoElementPtr>();
}

// The picture files of a designed item: its order images, or for a coupon
// check and the cart the pictures of its design.
QVariantList designPictureFiles(const BRCartItem &item, const Mode &mode)
{
    QVariantList files;
    if (mode.order()) {
        for (const QVariant &value : item.orderImages()) {
            if (!isMap(value))
                continue;
            const QVariantMap record = value.toMap();
            files.append(pictureFile(mode, record.value(orderimages::PathKey).toString(),
                                     record.value(orderimages::OriginalFilenameKey).toString(), QVariant()));
        }
        return files;
    }
    for (const BRDPhotoElementPtr &photo : photosOfItem(item))
        if (photo && !photo->imagePath().isEmpty())
            files.append(pictureFile(mode, photo->imagePath(), QString(), QVariant()));
    return files;
}

// A designed item is one position with its count, however many pictures it has.
QVariantMap designPosition(BRCartItem &item, const Mode &mode)
{
    QVariantMap position = mode.cart ? KORBTypes::TCartItem() : KORBTypes::TOrderPosition();
    position.insert(QStringLiteral("productID"), productIDOf(item.product()));
    position.insert(QStringLiteral("quantity"), item.count());
    if (mode.cart) {
        position.insert(ItemIDKeyPositions, KORBProtocol::cartObjectID(item));
        // The cart calculation needs just product, quantity and id, so it leaves before any
        // picture or file is looked at.
        return position;
    }
    QVariantList files = designPictureFiles(item, mode);
    if (dynamic_cast<const LMBookCartItem *>(&item)) {
        const BRProductPtr product = item.product();
        const QString colour = product ? product->attributes()
                                             .value(BRBook::CoverBackgroundColorInformationAttributeName)
                                             .toMap()
                                             .value(BRBook::CoverBackgroundColorTransferIdColorAttributeName)
                                             .toString()
                                       : QString();
        // Without a chosen colour the parameter is left out rather than sent empty.
        if (!colour.isEmpty())
            WSCoreObject::addNamedArray({additionalParam(QStringLiteral("CoverColor"), colour)},
                                        QStringLiteral("additionalParams"), position);
        // The lab finds the cover preview beside the book's pictures.
        if (!files.isEmpty()) {
            // The preview's name is built from the folder of the last picture, so this has to run
            // before the cover itself is appended. "out/book7/p3.jpg" gives the folder "book7" and
            // the name "book7/CoverPreview.jpg". A book without pictures gets no cover, as there
            // is no folder to take.
            const QString last = files.constLast().toMap().value(QStringLiteral("name")).toString();
            const QString name = QFileInfo(QFileInfo(last).path()).fileName() + u'/' + CoverPreviewFileName;
            QVariantMap cover = KORBTypes::TFile();
            WSCoreObject::addSpecialValue(orderFileSize(mode, name), QStringLiteral("xsd:long"),
                                          QStringLiteral("filesize"), cover);
            cover.insert(QStringLiteral("name"), name);
            files.append(cover);
        }
    }
    const QVariantMap metaFile = item.metaFile();
    // Only the order sends a meta file, and only if the item has one.
    if (mode.order() && !metaFile.isEmpty()) {
        const QString name = metaFile.value(orderimages::PathKey).toString();
        QVariantMap meta = KORBTypes::TFile();
        WSCoreObject::addSpecialValue(orderFileSize(mode, name), QStringLiteral("xsd:long"),
                                      QStringLiteral("filesize"), meta);
        meta.insert(QStringLiteral("name"), name);
        position.insert(QStringLiteral("metaInfFile"), meta);
    }
    // Added last, because the list may have gained the cover above.
    WSCoreObject::addNamedArray(files, QStringLiteral("pictures"), position);
    return position;
}

} // namespace

QVariantList KORBProtocol::LM_orderPositionsForCart(BRShoppingCart *cart, bool forCoupon, bool forCart) const
{
    const Mode mode{forCoupon, forCart, m_baseDirectory};
    QVariantList positions;
    if (!cart)
        return positions;
    // Prints not marked for ordering send nothing at all.
    for (const BRPrintsCartItemPtr &item : cart->prints())
        if (item->willOrder())
            appendPrintPositions(*item, mode, positions);
    // Prints among the items are passed over here because the loop above handles them; without the
    // cast they could be sent twice.
    for (const BRCartItemPtr &item : cart->items())
        if (item && !std::dynamic_pointer_cast<BRPrintsCartItem>(item))
            positions.append(designPosition(*item, mode));
    return positions;
}
