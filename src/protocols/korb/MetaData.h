#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>

class BRBook;
class BRCartItem;
class BRDElement;
class BRProduct;
using BRProductPtr = std::shared_ptr<BRProduct>;

// The product meta files of a KORB order: the lab reads a calendar's,
// photo book's or definition-file product's design from them, its pictures
// pointed at the order images. Class operations only; the order thread.
class MetaData
{
public:
    // The attributes of a top-level category whose products carry a
    // definition file, and the extension of that file.
    static inline const QString TransferCompleteDefFileAttribute = QStringLiteral("transfer_complete_def_file");
    static inline const QString FileExtensionAttribute = QStringLiteral("fileext");

    // "calendar", "photobook", the definition-file category's "id", else empty (no meta file).
    static QString typeStringForProduct(const BRProductPtr &product);
    // "pcf", "pbf", the category's "fileext" (else "pcf"), else empty.
    static QString fileExtensionForProduct(const BRProductPtr &product);
    // The edition's general key, else the built-in one.
    static QString encryptionKey();
    // The file's bytes for the item (scrambled where the lab expects it);
    // empty for a product without a meta file. The design is rewritten for
    // the order images in place: hand the order's copy. locale: the
    // operator's, such as "de_AT", for the generic file.
    static QByteArray dataOfProduct(const BRProductPtr &product, BRDElement *design, BRBook *book,
                                    const QVariantList &orderImages, const QString &locale);
    static QString pcfXmlForCalendar(const BRProductPtr &product, const QVariantList &orderImages, BRDElement &design);
    static QString pbfXmlForPhotobook(const BRProductPtr &product, const QVariantList &orderImages, BRBook &book);
    static QString pcfXmlForGenericProduct(const BRProductPtr &product, const QVariantList &orderImages,
                                           BRDElement &design, const QString &locale);
    // The ancestor of the product's root product directly below the
    // catalogue root ("root"); none without one.
    static BRProductPtr productCategoryForProduct(const BRProductPtr &product);
    // Month and year from the first "id" on the way up that reads "M-YYYY";
    // both empty when there is none.
    static std::pair<QString, QString> calendarStartForProduct(const BRProductPtr &product);
};
