/*
 * Writes the JPEG files of an order into the order folder and leaves on each cart item the records
 * that tell which file belongs to which picture. Prints go first and number their files from the
 * given start; the products follow, and the caller passes them the next free number. A product
 * with a type string gets its own numbered subfolder and a meta file, while one without shares the
 * folder and the numbering of the prints. The first picture that can't be written ends the work
 * with an error, and the item it belongs to gets no new records.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/MetaData.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/ImageEXIFExtensions.h"
#include "images/ImageSizeExtensions.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "renderer/LMCoverPreview.h"

#include <QDir>
#include <QSizeF>

namespace {

const QString ImageSizeKey = QStringLiteral("imageSize");
const QString CountKey = QStringLiteral("count");
const QString JPEGCompressionFactorKey = QStringLiteral("LMJPEGCompressionFactor");

// Pads to at least three digits: 7 gives File_007.jpg, 1000 gives File_1000.jpg. Uniqueness within
// a folder rests on the callers' counting.
QString printFileName(int number)
{
    return QString::asprintf("File_%03d.jpg", number);
}

Error imageNotWritten(const QString &name)
{
    return LMError::error(LMErrorOrderFilesNotWritten, QStringLiteral("The order image “%@” could not be written."),
                          name);
}

} // namespace

// Returns how many files were written, also after a failure, so that the caller can number on from
// there. Items finished before the failure keep their new records.
int KORBProtocol::createImagesForPrintsInCart(BRShoppingCart *cart, const QString &folder, int startingCount,
                                              Error *error)
{
    int number = startingCount;
    for (const BRPrintsCartItemPtr &item : cart->prints()) {
        if (!item->willOrder())
            continue;
        QVariantList records;
        for (const LMPrintEntry &entry : item->imagesToOrder()) {
            const QString name = printFileName(number);
            const QVariantMap cut = item->jpegApplyingCut(entry);
            const QByteArray jpeg = cut.value(QStringLiteral("image")).toByteArray();
            // An empty JPEG counts as a failed write, so a picture that could not be cut stops the
            // order instead of leaving an empty file.
            if (jpeg.isEmpty() || !atomicfile::write(QDir(folder).filePath(name), jpeg)) {
                LMLogError("could not write the order image %@ of %@", name, entry.path);
                setError(error, imageNotWritten(name));
                return number - startingCount;
            }
            QVariantMap record = orderimages::record(entry.path, name);
            record.insert(ImageSizeKey, cut.value(ImageSizeKey));
            // The picture is written once, however many copies are ordered; the number of copies
            // travels in the record.
            record.insert(CountKey, entry.count);
            records.append(record);
            ++number;
        }
        item->setOrderImages(records);
    }
    return number - startingCount;
}

// Returns the number of products that are neither calendar nor photobook, not the number of files.
// A product that fails is already included, because it is counted before its images are written.
int KORBProtocol::createImagesForProductsInCart(BRShoppingCart *cart, const QString &folder, int startingCount,
                                                Error *error)
{
    if (error)
        *error = Error();
    int calendars = 0;
    int photoBooks = 0;
    int others = 0;
    // With two prints the start is 3. An untyped product that writes four images takes File_003 to
    // File_006 and the next one starts at 7; a typed one uses 3 only in its folder and meta names,
    // and the next gets 4.
    int running = startingCount;
    for (const BRCartItemPtr &item : cart->items()) {
        if (std::dynamic_pointer_cast<BRPrintsCartItem>(item))
            continue;
        const QString type = MetaData::typeStringForProduct(item->product());
        Error itemError;
        if (type == QLatin1String("calendar")) {
            createImagesForProductItem(*item, folder, ++calendars, &itemError);
        } else if (type == QLatin1String("photobook")) {
            createImagesForProductItem(*item, folder, ++photoBooks, &itemError);
        } else {
            ++others;
            const int written = createImagesForProductItem(*item, folder, running, &itemError);
            // A product without a meta file puts its images beside the
            // prints: the next product goes on after them, so that none
            // overwrites another's.
            running += type.isEmpty() ? written : 1;
        }
        if (!itemError.isNull()) {
            setError(error, itemError);
            break;
        }
    }
    return others;
}

// The count has two meanings: for a typed product it is the number in the folder and meta file
// names, for an untyped one the number of its first image. Returns the images written, without
// cover or meta file.
int KORBProtocol::createImagesForProductItem(BRCartItem &item, const QString &folder, int count, Error *error)
{
    const BRProductPtr product = item.product();
    auto *bookItem = dynamic_cast<LMBookCartItem *>(&item);
    const BRBookPtr book = bookItem ? bookItem->orderBook() : nullptr;
    // The lab's copy of the design is rewritten for the order images; the
    // cart's own design keeps the customer's pictures.
    const BRDElementPtr design = bookItem ? (book ? book->photoBookElement() : nullptr)
                                          : (item.design() ? item.design()->copy() : nullptr);
    const QList<BRDPhotoElementPtr> photos = design ? design->allPhotoElements() : QList<BRDPhotoElementPtr>();

    const QString type = MetaData::typeStringForProduct(product);
    const QString extension = MetaData::fileExtensionForProduct(product);
    QString subfolder;
    // Type "calendar" and count 2 give a folder name starting with calendar2, followed by the
    // localized ending. The name stays relative to the order folder and becomes part of each
    // image's name in the records.
    if (!type.isEmpty()) {
        subfolder = QStringLiteral("%1%2%3/").arg(type).arg(count).arg(LMLocalizedString(QStringLiteral("-Files")));
        QDir().mkpath(QDir(folder).filePath(subfolder));
    }
    if (book) {
        Error coverError;
        const BRDPageElementPtr cover = book->pageAtIndex(0);
        // A missing or unsaved cover is only logged; the order goes on without it.
        if (!cover || photobookextensions::saveImageOfCover(*cover, *book, QDir(folder).filePath(subfolder), true,
                                                            &coverError)
                          .isNull())
            LMLogError("Error during saveImageOfCover: %@ (%@)", coverError.localizedDescription(),
                       coverError.localizedRecoverySuggestion());
    }

    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    // Without protocol data this is 0, which makes the needed size zero and so turns off the
    // shrinking below.
    const double dotsPerMm = data ? data->dotsPerMm() : 0;
    std::optional<QVariantMap> properties;
    if (BRPreferences::preferences()->hasBundleKey(JPEGCompressionFactorKey))
        properties = QVariantMap{{exifextensions::CompressionFactorProperty,
                                  BRPreferences::preferences()->bundlekeyValue(JPEGCompressionFactorKey).toDouble()}};

    QVariantList records;
    int number = type.isEmpty() ? count : 1;
    int written = 0;
    for (const BRDPhotoElementPtr &photo : photos) {
        if (photo->imagePath().isEmpty()) {
            // An empty photo frame still gets a record, so the list keeps one entry per photo
            // element in the same order. It uses up no file number.
            records.append(orderimages::nullRecord());
            continue;
        }
        const QString name = subfolder + printFileName(number);
        QImage image = photo->visibleImage();
        const BRDElement *frame = photo->parent();
        const QSizeF needed = (frame ? frame->size() : photo->size()) * dotsPerMm;
        // Images are only ever shrunk, and the width alone decides. At 10 dots per mm a frame 100
        // wide needs 1000 pixels: an image 3000 wide is reduced, one 800 wide stays as it is.
        if (image.width() > needed.width() && needed.width() > 0) {
            const QSizeF smaller = imagesize::minimumSizeOfImageWithSize(image.size(), needed);
            image = exifextensions::imageWithSize(image, smaller, QRectF(QPointF(0, 0), smaller));
        } else {
            LMLogDebug("original resolution < needed resolution... no resizing");
        }
        Error writeError;
        if (image.isNull()
            || !exifextensions::writeToFile(image, QDir(folder).filePath(name), photo->imagePath(), properties,
                                            &writeError)) {
            LMLogError("could not write the order image %@ of %@", name, photo->imagePath());
            setError(error, imageNotWritten(name));
            return written;
        }
        records.append(orderimages::record(photo->imagePath(), name, photo));
        ++number;
        ++written;
    }

    if (!type.isEmpty()) {
        const QString metaName = QStringLiteral("%1%2.%3").arg(type).arg(count).arg(extension);
        // Built before the element entries are removed from the records below, so it still
        // receives each record together with its photo element.
        const QByteArray meta = MetaData::dataOfProduct(product, design.get(), book.get(), records, operatorLocale());
        const QString metaPath = QDir(folder).filePath(metaName);
        if (!atomicfile::write(metaPath, meta)) {
            LMLogError("could not write the meta file %@", metaPath);
            setError(error, imageNotWritten(metaName));
            return written;
        }
        item.setMetaFile({{orderimages::PathKey, metaName}, {orderimages::OriginalFilenameKey, metaPath}});
    }
    // The photo elements belong to the working design, so they are taken out before the records
    // are stored on the cart item.
    for (QVariant &record : records) {
        if (record.metaType() == QMetaType::fromType<QVariantMap>()) {
            QVariantMap map = record.toMap();
            map.remove(orderimages::ElementKey);
            record = map;
        }
    }
    item.setOrderImages(records);
    return written;
}
