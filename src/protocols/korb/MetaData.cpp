/*
 * Turns an ordered product's design into the XML data sent along with an order, and names the type
 * and file extension that go with it. The product's category picks the format: calendars, photo
 * books, or products whose category carries the definition file attribute; others get empty
 * results. dataOfProduct is the entry point: it chooses an XML builder, which first puts the
 * order's images into the design and then writes it out, and encrypts the result except for
 * calendars. The design or book passed in is therefore changed.
 */
#include "protocols/korb/MetaData.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/LMCalendarPageModel.h"

namespace {

const QString XMLDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n");
const QString RootID = QStringLiteral("root");

// Reads the product without a null check, so callers test it first.
int categoryNumber(const BRProductPtr &product)
{
    return LMProductModelExtensions::categoryOfProduct(product->categoryName());
}

// The category of a definition-file product; none for any other.
BRProductPtr definitionFileCategory(const BRProductPtr &product)
{
    const BRProductPtr category = MetaData::productCategoryForProduct(product);
    // The attribute's presence is enough; its value is not looked at.
    return category && category->attributes().contains(MetaData::TransferCompleteDefFileAttribute) ? category : nullptr;
}

QString attributeText(const QString &text)
{
    return BRDXMLWriter::escapeXML(text);
}

} // namespace

// The two fixed categories are tested before the attribute, so a calendar stays "calendar" even if
// its category carries it. For definition-file products the category's own ID is the type.
QString MetaData::typeStringForProduct(const BRProductPtr &product)
{
    if (!product)
        return {};
    if (categoryNumber(product) == BRCategoryCalendars)
        return QStringLiteral("calendar");
    if (categoryNumber(product) == BRCategoryPhotoBooks)
        return QStringLiteral("photobook");
    if (const BRProductPtr category = definitionFileCategory(product))
        return category->productID();
    return {};
}

QString MetaData::fileExtensionForProduct(const BRProductPtr &product)
{
    if (!product)
        return {};
    if (categoryNumber(product) == BRCategoryCalendars)
        return QStringLiteral("pcf");
    if (categoryNumber(product) == BRCategoryPhotoBooks)
        return QStringLiteral("pbf");
    if (const BRProductPtr category = definitionFileCategory(product)) {
        const QString extension = category->attribute(FileExtensionAttribute);
        // A definition-file category may name its own extension; without one it shares "pcf" with
        // the calendars.
        return extension.isEmpty() ? QStringLiteral("pcf") : extension;
    }
    return {};
}

QString MetaData::encryptionKey()
{
    return BRPreferences::preferences()->BR_encryptionKey();
}

// Photo books need book, the other kinds need design; if the needed one is null the result is
// empty. Only the generic format uses locale.
QByteArray MetaData::dataOfProduct(const BRProductPtr &product, BRDElement *design, BRBook *book,
                                   const QVariantList &orderImages, const QString &locale)
{
    if (!product)
        return {};
    if (categoryNumber(product) == BRCategoryCalendars)
        return design ? pcfXmlForCalendar(product, orderImages, *design).toUtf8() : QByteArray();
    const LMFileCrypter *crypter = LMFileCrypter::defaultEncrypter();
    if (categoryNumber(product) == BRCategoryPhotoBooks)
        return book ? crypter->encryptedDataFromData(pbfXmlForPhotobook(product, orderImages, *book).toUtf8(),
                                                     encryptionKey())
                    : QByteArray();
    if (definitionFileCategory(product) && design)
        return crypter->encryptedDataFromData(pcfXmlForGenericProduct(product, orderImages, *design, locale).toUtf8(),
                                              encryptionKey());
    return {};
}

std::pair<QString, QString> MetaData::calendarStartForProduct(const BRProductPtr &product)
{
    return LMCalendarPageModel::startOfCalendar(product);
}

QString MetaData::pcfXmlForCalendar(const BRProductPtr &product, const QVariantList &orderImages, BRDElement &design)
{
    // Must come before the tree is written below, or the XML would still refer to the images from
    // before the order.
    replaceImagesInDesignForOrder(design, orderImages);
    const auto [month, year] = calendarStartForProduct(product);
    // The multi-argument arg fills the places in one pass, so a "%2" inside a value is not taken
    // for a place. The design's XML is appended outside it for the same reason.
    return XMLDeclaration
           + QStringLiteral("<calendar startMonth=\"%1\" startYear=\"%2\" id=\"%3\">\n")
                 .arg(attributeText(month), attributeText(year), attributeText(product->productIDPath()))
           + BRDXMLWriter::xmlTreeString(design, false) + QStringLiteral("</calendar>");
}

// Writes the book's element by itself, with neither the XML declaration nor an enclosing element,
// so the product is not needed.
QString MetaData::pbfXmlForPhotobook(const BRProductPtr &, const QVariantList &orderImages, BRBook &book)
{
    const BRDElementPtr element = book.photoBookElement();
    if (!element)
        return {};
    replaceImagesInDesignForOrder(*element, orderImages);
    // Runs before the element is written, so that whatever it changes there is part of the output.
    book.verifyAppInfoElement();
    return BRDXMLWriter::xmlTreeString(*element, false);
}

QString MetaData::pcfXmlForGenericProduct(const BRProductPtr &product, const QVariantList &orderImages,
                                          BRDElement &design, const QString &locale)
{
    replaceImagesInDesignForOrder(design, orderImages);
    // Language and country are cut from the locale by position: "de_DE" gives "de" and "DE", and a
    // bare "de" leaves the country empty.
    return XMLDeclaration
           + QStringLiteral("<productitem id=\"%1\" language=\"%2\" country=\"%3\" dimension_calculation_mode=\"%4\">\n")
                 .arg(attributeText(product->productIDPath()), attributeText(locale.left(2)),
                      attributeText(locale.mid(3)), QStringLiteral("1"))
           + BRDXMLWriter::xmlTreeString(design, false) + QStringLiteral("</productitem>");
}

BRProductPtr MetaData::productCategoryForProduct(const BRProductPtr &product)
{
    if (!product)
        return nullptr;
    // Climbs from the product's root node to the one directly below the node whose path is "root".
    // If the chain ends without meeting it, there is no category and the result is null.
    for (BRProductPtr node = product->productRoot(); node; node = node->parent()) {
        const BRProductPtr parent = node->parent();
        if (parent && parent->productIDPath() == RootID) {
            LMLogDebug("returning category: %@", node->productID());
            return node;
        }
    }
    return nullptr;
}
