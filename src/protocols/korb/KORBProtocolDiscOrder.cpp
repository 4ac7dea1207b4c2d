// The order description "order.xml" of a KORB order on disc. Its texts are
// what the lab's intake reads, "MAC" and the maker's name included.
#include "protocols/korb/FileManagerCRC.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/MetaData.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "images/ImageSizeExtensions.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/printing/LMPrintInfo.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProtocolData.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSizeF>

#include <pugixml.hpp>

#include <cmath>
#include <cstring>
#include <sstream>

using korbvalues::isList;
using korbvalues::isMap;

namespace {

const QString AddressesKeyDiscOrder = QStringLiteral("addresses");
const QString AddressTypeKeyDiscOrder = QStringLiteral("addressType");
const QString CoverPreviewName = QStringLiteral("CoverPreview.jpg");

// A record value as attribute text: nil and absent values are "".
QString text(const QVariant &value)
{
    // Maps and lists are dropped along with nil, so a record field holding a container yields an
    // empty attribute.
    if (isMap(value) || isList(value) || value.typeId() == QMetaType::Nullptr)
        return {};
    return value.toString();
}

// This always appends and never replaces, so setting the same name twice on a node leaves the
// attribute there twice. pugixml copies the value, which is why the temporary UTF-8 buffer may die
// at the end of the statement.
void set(pugi::xml_node &node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(value.toUtf8().constData());
}

pugi::xml_node child(pugi::xml_node &parent, const char *name)
{
    return parent.append_child(name);
}

// The attribute names differ from the record keys in places: zip is read from zipCode, countryCode
// from countryISOCode and company from companyName. An empty record still gives a complete address
// element with every attribute empty.
void addAddress(pugi::xml_node &parent, const QVariantMap &record)
{
    pugi::xml_node address = child(parent, "address");
    set(address, "firstName", text(record.value(QStringLiteral("firstName"))));
    set(address, "lastName", text(record.value(QStringLiteral("lastName"))));
    set(address, "street", text(record.value(QStringLiteral("street"))));
    set(address, "zip", text(record.value(QStringLiteral("zipCode"))));
    set(address, "city", text(record.value(QStringLiteral("city"))));
    set(address, "cityPart", QString());
    set(address, "countryCode", text(record.value(QStringLiteral("countryISOCode"))));
    set(address, "company", text(record.value(QStringLiteral("companyName"))));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Empty when the product is null or has no protocol data; the article is then written with an
// empty id.
QString abstractName(const BRProductPtr &product)
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    return data ? data->parameters().value(QStringLiteral("abstractName")).toString() : QString();
}

// The files of an order, found in its folder; the first unreadable one fails the description.
class OrderFiles
{
public:
    explicit OrderFiles(QString folder) : m_folder(std::move(folder)) {}

    // Names are taken relative to the order folder, and the same relative name goes into the XML.
    QString path(const QString &name) const { return QDir(m_folder).filePath(name); }

    // "crc" of the named file; false (error set) when it cannot be read.
    bool addCRC(pugi::xml_node &file, const QString &name, Error *error) const
    {
        // The optional is tested, not the number, so a checksum of 0 still counts as read. It is
        // written as eight uppercase hex digits with leading zeros: 0xAB12 becomes "0000AB12".
        const std::optional<quint32> crc = CRC::CRC32OfFileAtPath(path(name));
        if (!crc) {
            LMLogError("cannot read the order file %@ for its checksum", path(name));
            setError(error, LMError::error(LMErrorOrderFileUnreadable,
                                           QStringLiteral("The order file “%@” cannot be read."), name));
            return false;
        }
        set(file, "crc", QString::asprintf("%08X", *crc));
        return true;
    }

    // The checksum is set first and so becomes the first attribute. On failure the bare file
    // element stays in the tree, so callers have to pass the false on and let the whole document
    // be dropped.
    bool addDefinitionFile(pugi::xml_node &article, const QString &name, Error *error) const
    {
        pugi::xml_node file = child(article, "file");
        if (!addCRC(file, name, error))
            return false;
        set(file, "name", name);
        set(file, "storeInAlbum", QStringLiteral("false"));
        set(file, "usage", QStringLiteral("definition"));
        return true;
    }

private:
    QString m_folder;
};

// Fractions of a pixel are cut off in the two numbers, while the ratio is worked out from the
// uncut size.
void addPixelSize(pugi::xml_node &file, const QSizeF &size)
{
    set(file, "pixelWidth", QString::number(int(size.width())));
    set(file, "pixelHeight", QString::number(int(size.height())));
    set(file, "ratio", KORBProtocol::LM_simpleRatioForImageSize(size));
}

// Writes one article per image record, each with that record's own count, unlike
// addDesignedArticle, which puts all images of an item into a single article.
bool addPrintArticles(const BRPrintsCartItem &item, pugi::xml_node &items, const OrderFiles &files, Error *error)
{
    const QString article = abstractName(item.product());
    for (const QVariant &value : item.orderImages()) {
        const QVariantMap record = value.toMap();
        // Two names are in play: the original file name is the key for the print settings and the
        // optimization flag, while the path names the copy in the order folder that is checksummed
        // and listed.
        const QString original = record.value(orderimages::OriginalFilenameKey).toString();
        const QString name = record.value(orderimages::PathKey).toString();
        const LMPrintInfoPtr printInfo = item.printInfoForImageAtPath(original);
        const QVariantMap info = printInfo ? printInfo->userInfo() : QVariantMap();

        pugi::xml_node node = child(items, "article");
        set(node, "id", article);
        set(node, "quantity", record.value(QStringLiteral("count")).toString());
        const QString paperType = info.value(LMPrintInfoPaperTypeKey).toString();
        if (!paperType.isEmpty())
            set(node, "papertype", korbvalues::paperTypeText(paperType));
        // Options 1 and 4 crop, 3 fits the whole picture; the others say nothing.
        const int option = info.contains(LMPrintInfoOptionKey) ? info.value(LMPrintInfoOptionKey).toInt() : 0;
        // With no print info, or none that holds the option key, the option is 0 and no crop
        // element is written.
        if (option == 1 || option == 3 || option == 4) {
            pugi::xml_node crop = child(node, "option");
            set(crop, "name", QStringLiteral("crop"));
            set(crop, "value", boolText(option != 3));
        }
        pugi::xml_node file = child(node, "file");
        if (!files.addCRC(file, name, error))
            return false;
        set(file, "name", name);
        set(file, "orgFilename", QFileInfo(original).fileName());
        set(file, "storeInAlbum", QStringLiteral("false"));
        set(file, "bio", boolText(item.appliesOptimizationForImageAtPath(original)));
        // The size comes from the record here; the image file is not measured again.
        addPixelSize(file, record.value(QStringLiteral("imageSize")).toSizeF());
    }
    return true;
}

// "option" from the product's option attributes, else its parent's.
void addProductOption(pugi::xml_node &article, const BRProductPtr &product)
{
    // Name and value must both be filled in the same source. A product with only a name is passed
    // over, and its parent's complete pair is used instead of mixing the two. At most one option
    // is written, and the search goes no higher than the parent.
    for (const BRProductPtr &source : {product, product ? product->parent() : nullptr}) {
        if (!source)
            continue;
        const QString name = source->attribute(QStringLiteral("option_name"));
        const QString value = source->attribute(QStringLiteral("option_value"));
        if (!name.isEmpty() && !value.isEmpty()) {
            pugi::xml_node option = child(article, "option");
            set(option, "name", name);
            set(option, "value", value);
            return;
        }
    }
}

// The name of the last image's folder followed by "/CoverPreview.jpg"; empty without images.
QString coverPreviewName(const QVariantList &orderImages)
{
    // Walks backwards and skips records without a path. Only the innermost folder is kept:
    // "a/book/003.jpg" gives "book/CoverPreview.jpg".
    for (auto it = orderImages.crbegin(); it != orderImages.crend(); ++it) {
        const QString name = it->toMap().value(orderimages::PathKey).toString();
        if (!name.isEmpty())
            return QFileInfo(QFileInfo(name).path()).fileName() + u'/' + CoverPreviewName;
    }
    return {};
}

// Builds a single article for the item, with the item's count as quantity. Definition files come
// before the image files, and the first file that cannot be read ends the article and fails the
// description.
bool addDesignedArticle(const BRCartItem &item, pugi::xml_node &items, const OrderFiles &files, Error *error)
{
    const BRProductPtr product = item.product();
    pugi::xml_node article = child(items, "article");
    set(article, "id", abstractName(product));
    set(article, "quantity", QString::number(item.count()));
    addProductOption(article, product);

    const QString metaName = item.metaFile().value(orderimages::PathKey).toString();
    // The cast tells books from other designed items; only books get the book element, the cover
    // colour and the cover preview.
    if (dynamic_cast<const LMBookCartItem *>(&item)) {
        const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
        pugi::xml_node book = child(article, "book");
        set(book, "pages", data ? data->parameters().value(QStringLiteral("book_pages_max")).toString() : QString());
        const QString coverColour = product ? product->attributes()
                                                  .value(BRBook::CoverBackgroundColorInformationAttributeName)
                                                  .toMap()
                                                  .value(BRBook::CoverBackgroundColorTransferIdColorAttributeName)
                                                  .toString()
                                            : QString();
        // The colour option is separate from the one addProductOption may have written, so a book
        // can carry two option elements.
        if (!coverColour.isEmpty()) {
            pugi::xml_node option = child(article, "option");
            set(option, "name", QStringLiteral("CoverColor"));
            set(option, "value", coverColour);
        }
        if (!files.addDefinitionFile(article, metaName, error))
            return false;
        // No image path to derive the preview's folder from is only worth a warning. Once a name
        // is found, though, the preview file must be readable, or the order fails.
        const QString cover = coverPreviewName(item.orderImages());
        if (cover.isEmpty())
            LMLogWarn("Could not find any images in photobook => Can not add CoverPreview to order.xml");
        else if (!files.addDefinitionFile(article, cover, error))
            return false;
    }
    const BRProductPtr root = product ? product->productRoot() : nullptr;
    const BRProductPtr rootParent = root ? root->parent() : nullptr;
    const bool calendar = product && LMProductModelExtensions::categoryOfProduct(product->categoryName()) == BRCategoryCalendars;
    // Outside the book branch the definition file is listed for calendars, and for products whose
    // root's parent carries the transfer attribute. Only the presence of that attribute counts,
    // not its value.
    if ((calendar || (rootParent && rootParent->attributes().contains(MetaData::TransferCompleteDefFileAttribute)))
        && !files.addDefinitionFile(article, metaName, error))
        return false;

    for (const QVariant &value : item.orderImages()) {
        if (!isMap(value))
            continue;
        const QVariantMap record = value.toMap();
        const QString name = record.value(orderimages::PathKey).toString();
        pugi::xml_node file = child(article, "file");
        if (!files.addCRC(file, name, error))
            return false;
        set(file, "name", name);
        set(file, "orgFilename", QFileInfo(record.value(orderimages::OriginalFilenameKey).toString()).fileName());
        set(file, "storeInAlbum", QStringLiteral("false"));
        set(file, "bio", QStringLiteral("false"));
        // Here the file itself is measured. Negative dimensions, as in an invalid size, are raised
        // to 0, so such a picture is listed as 0 by 0 with the ratio "var".
        addPixelSize(file, QSizeF(imagesize::pixelSizeOfFile(files.path(name))).expandedTo(QSizeF(0, 0)));
    }
    return true;
}

} // namespace

// Orientation does not matter, since ratios above 1 are inverted: 3000 x 2000 gives 1.5, then
// 0.667, hence "2/3". A zero height also ends in "var", because the result is then 0 or not a
// number and passes neither test.
QString KORBProtocol::LM_simpleRatioForImageSize(const QSizeF &size)
{
    float ratio = float(size.width()) / float(size.height());
    if (ratio > 1.0f)
        ratio = 1.0f / ratio;
    // Each test allows just under 10 percent deviation, and the two ranges overlap between about
    // 0.675 and 0.733, so the order decides. A ratio of 0.7 would pass both and becomes "2/3";
    // 0.75 misses this one by 0.125 against 0.1 and becomes "3/4".
    if (std::fabs(ratio * 3.0f * 0.5f - 1.0f) < 0.1f)
        return QStringLiteral("2/3");
    if (std::fabs(ratio * 4.0f / 3.0f - 1.0f) < 0.1f)
        return QStringLiteral("3/4");
    return QStringLiteral("var");
}

// Relies on m_baseDirectory being set, as all file names are resolved against it. Prints come
// first and are skipped if not to be ordered. The second loop leaves out print items by their
// type, so that none is listed twice.
bool KORBProtocol::LM_addArticlesForCart(BRShoppingCart *cart, pugi::xml_node &items, Error *error)
{
    const OrderFiles files(m_baseDirectory);
    for (const BRPrintsCartItemPtr &item : cart->prints())
        if (item->willOrder() && !addPrintArticles(*item, items, files, error))
            return false;
    for (const BRCartItemPtr &item : cart->items())
        if (!std::dynamic_pointer_cast<BRPrintsCartItem>(item) && !addDesignedArticle(*item, items, files, error))
            return false;
    return true;
}

// Builds the whole document in memory and writes it last, so a failing article leaves no new
// order.xml behind. Without an order value the root has no id, and the customer and user parts
// fall back on the delivery address.
void KORBProtocol::createOrderXMLForCDOrderWithCart(BRShoppingCart *cart, const QString &folder, const QVariant &order,
                                                    Error *error)
{
    // A directory set earlier is kept: article files are then read from there, while order.xml
    // still goes to the given folder.
    if (m_baseDirectory.isEmpty())
        m_baseDirectory = folder;
    const bool hasOrder = order.isValid() && !order.isNull() && order.typeId() != QMetaType::Nullptr;
    const QVariantMap operatorAttributes = m_attributes.value(KORBOperatorKey).toMap();
    const QVariantMap delivery = m_shippingAddress.value_or(QVariantMap());

    pugi::xml_document document;
    // The declaration has to be the first node. pugixml adds one of its own only when the document
    // has none, and this one also names the encoding.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("utf-8");
    pugi::xml_node root = document.append_child("order");
    set(root, "version", QStringLiteral("1.3"));
    set(root, "opId", operatorAttributes.value(QStringLiteral("id")).toString());

    QVariantMap customer = delivery;
    if (hasOrder) {
        set(root, "id", order.toString());
        // With an order the delivery address no longer stands in for the customer. If no address
        // of type "B" is found, the customer stays empty; if there are several, the first one
        // wins.
        customer.clear();
        const QVariant addresses = LM_TUserFromLMAUser(m_userData.value_or(QVariantMap())).value(AddressesKeyDiscOrder);
        for (const QVariant &entry : korbvalues::listOf(addresses))
            if (isMap(entry) && entry.toMap().value(AddressTypeKeyDiscOrder).toString() == QLatin1String("B")) {
                customer = entry.toMap();
                break;
            }
    }

    pugi::xml_node processor = child(root, "processor");
    set(processor, "softwareManufacturer", QStringLiteral("Tesmor GmbH"));
    set(processor, "platform", QStringLiteral("MAC"));
    set(processor, "productType", QStringLiteral("SO"));
    set(processor, "product", clientName());
    set(processor, "locale", operatorAttributes.value(QStringLiteral("locale")).toString());
    set(processor, "version", BRPreferences::preferences()->bundlekeyValue(BRBundleLongAppVersion).toString());
    // The clock is read once, so date and time belong together even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    set(processor, "date", now.toString(QStringLiteral("yyyy-MM-dd")));
    set(processor, "time", now.toString(QStringLiteral("HH:mm:ss")));

    pugi::xml_node user = child(root, "user");
    // Both an order and user data are needed here. Otherwise name and email stay empty, and the
    // language is taken from the delivery country.
    if (hasOrder && m_userData) {
        const QVariantMap data = *m_userData;
        set(user, "name", text(data.value(TMSUsername)));
        set(user, "email", text(data.value(TMSUserEmail)));
        set(user, "language", text(data.value(QStringLiteral("iso_country"))));
        set(user, "phone", QString());
        set(user, "altPhone", QString());
        set(user, "acceptNewsletter", boolText(data.value(QStringLiteral("accepts_newsletter")).toBool()));
    } else {
        set(user, "name", QString());
        set(user, "email", QString());
        set(user, "language", text(delivery.value(QStringLiteral("countryISOCode"))));
        set(user, "phone", QString());
        set(user, "altPhone", QString());
        set(user, "acceptNewsletter", QStringLiteral("false"));
    }
    set(user, "acceptPromotion", QStringLiteral("false"));
    addAddress(user, customer);

    const int deliveryType = int(korbvalues::wholeNumber(m_attributes.value(KORBDeliveryTypeKey)));
    pugi::xml_node shipping = child(root, "shipping");
    switch (deliveryType) {
    case 1:
        set(shipping, "shippingType", QStringLiteral("MAIL"));
        break;
    case 3:
        set(shipping, "shippingType", QStringLiteral("MAIL_DHL"));
        break;
    case 4:
        set(shipping, "shippingType", QStringLiteral("MAIL_DHL_EXPRESS"));
        break;
    // Takes type 2 and every value not listed above. Only type 2 with an order names the pickup
    // location; all others get branch "0".
    default:
        set(shipping, "shippingType", QStringLiteral("SHOP"));
        set(shipping, "branchId", deliveryType == 2 && hasOrder ? m_pickupLocationID : QStringLiteral("0"));
        break;
    }
    addAddress(shipping, delivery);

    pugi::xml_node payment = child(root, "payment");
    const QString voucher = usesCoupon() ? couponCode() : QString();
    if (!voucher.isEmpty())
        set(payment, "voucher", voucher);
    // "cash" remains when there is no order, when the delivery type is 2, and for payment IDs
    // without a case, such as 5.
    const char *kind = "cash";
    if (hasOrder && deliveryType != 2) {
        switch (korbvalues::wholeNumber(m_attributes.value(KORBPaymentTypeKey).toMap().value(QStringLiteral("paymentID")))) {
        case 1: kind = "shop"; break;
        case 2: kind = "invoice"; break;
        case 3: kind = "creditcard"; break;
        case 4: kind = "debit"; break;
        case 6: kind = "cod"; break;
        default: break;
        }
    }
    // The kind of payment is the element's name, not an attribute. Only "invoice" gets an address
    // below it, and that is the customer's, not the delivery one.
    pugi::xml_node method = child(payment, kind);
    if (std::strcmp(kind, "invoice") == 0)
        addAddress(method, customer);

    pugi::xml_node items = child(root, "items");
    // The error has already been set where the file could not be read, so it is enough to leave
    // before anything is written.
    if (!LM_addArticlesForCart(cart, items, error))
        return;

    std::ostringstream stream;
    document.save(stream, "    ", pugi::format_indent, pugi::encoding_utf8);
    // pugixml ends lines with a bare "\n" and escapes line breaks inside attribute values, so this
    // replacement touches only the ends of lines.
    const QByteArray xml = QByteArray::fromStdString(stream.str()).replace("\n", "\r\n");
    const QString path = QStringLiteral("%1/order.xml").arg(folder);
    if (!atomicfile::write(path, xml)) {
        LMLogError("could not write %@", path);
        setError(error, LMError::error(LMErrorOrderFilesNotWritten,
                                       QStringLiteral("The order description “%@” could not be written."), path));
    }
}
