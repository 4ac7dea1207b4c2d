// The order text of a disc order: the order described for the lab in INI
// style, written to the disc next to the order images.
#include "protocols/dodi/DODIProtocol.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIOrderParts.h"

#include <QDateTime>
#include <QFileInfo>

using namespace dodiorder;

namespace {

// Every line of the order text ends in CR LF whatever the platform, so the bytes of the file do
// not depend on where it is written.
const QString kCRLF = QStringLiteral("\r\n");

// "KEY=value" and CR LF. A line break in a value would start a line of its
// own in the lab's reader, so values lose their CR and LF.
QString line(const QString &key, const QString &value = QString())
{
    // The value is const, so the cleaning works on a copy. Breaks are dropped and not replaced by
    // a space: "A", CR LF, "B" goes out as "AB". A missing value still yields the key, as "KEY=".
    QString text = value;
    text.remove(u'\r').remove(u'\n');
    return key + u'=' + text + kCRLF;
}

// Numbers go through QString::number, which writes plain digits without grouping whatever the
// user's locale, and then take the same path as text values.
QString line(const QString &key, qint64 value)
{
    return line(key, QString::number(value));
}

// Types 0 and 3 share one code, so the METHOD line alone cannot tell them apart;
// orderTXTHeaderForOrder does that with the STATUS line. An unknown type gives an empty string,
// and the caller then still writes "METHOD=".
QString paymentMethod(int type)
{
    switch (type) {
    case 0:
    case 3:
        return QStringLiteral("RE");
    case 1:
        return QStringLiteral("CC");
    case 2:
        return QStringLiteral("LE");
    default:
        return QString(); // no method of the lab's
    }
}

// Looks up the colour string of the cover as it stands: the leading "$" and the case of the
// letters are part of the key. A colour that is not in the table gets code 1, so the result is
// never empty or zero.
int albumColorCode(const QString &coverColor)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("$ff0000"), 2}, {QStringLiteral("$0000ff"), 3}, {QStringLiteral("$330000"), 4},
        {QStringLiteral("$FFFFCC"), 5}, {QStringLiteral("$0099CC"), 6}, {QStringLiteral("$76B900"), 7},
        {QStringLiteral("$808080"), 8}, {QStringLiteral("$621E37"), 9}, {QStringLiteral("$E1E2BA"), 10}};
    return codes.value(coverColor, 1);
}

// Compares the whole font name without regard to case, so "ARIAL" gives 1. A name that is not
// listed gives 0, which the caller writes out like any other code.
int getFontCodeFromName(const QString &name)
{
    static const QList<QPair<QString, int>> codes{
        {QStringLiteral("Arial"), 1},   {QStringLiteral("Times New Roman"), 2}, {QStringLiteral("Courier New"), 3},
        {QStringLiteral("Tahoma"), 4},  {QStringLiteral("Verdana"), 5},         {QStringLiteral("Helvetica"), 7}};
    for (const auto &[font, code] : codes)
        if (name.compare(font, Qt::CaseInsensitive) == 0)
            return code;
    return 0;
}

// Turns the label's alignment into one letter. A value other than the three handled here gives an
// empty string, which leaves "ALTEXTALIGNn=" without a value in the text.
QString alignmentLetter(int code)
{
    switch (code) {
    case BRDTextElement::LeftAlignment:
        return QStringLiteral("L");
    case BRDTextElement::RightAlignment:
        return QStringLiteral("R");
    case BRDTextElement::CenterAlignment:
        return QStringLiteral("C");
    default:
        return QString();
    }
}

// "KEYn=value": the numbered key of the n-th element of its kind on a side.
QString numbered(const char *key, int k)
{
    return QLatin1String(key) + QString::number(k);
}

// A negative code means there is no background to name, so no line is written at all. Zero is a
// valid code. The number in the key is that of the side, not a count of backgrounds: side 3 gives
// "ALREARID3".
QString orderTXTForBackgroundPhoto(const BRDPhotoElement &photo, const BRDElement &side, int p)
{
    const int code = backgroundCode(photo, side);
    return code >= 0 ? line(numbered("ALREARID", p), code) : QString();
}

// Position, angle and width come from the frame, and only the file path comes from the photo. The
// path is read at this moment, so the design's photos must already point at the order files when
// this runs. ALPOS_X and ALPOS_Y give the centre of the frame, not a corner.
QString orderTXTForBRDPhotoElement(const BRDPhotoElement &photo, const BRDElement &frame, int p, int k)
{
    // k starts at 1, and the first file key of a side carries no number while its companions do:
    // the first photo writes FILE, ALPAGE1, ALPOS_X1, the second FILE2, ALPAGE2, ALPOS_X2.
    QString text = line(k < 2 ? QStringLiteral("FILE") : numbered("FILE", k), photo.imagePathForStorage());
    text += line(numbered("ALPAGE", k), p);
    text += line(numbered("ALPOS_X", k), truncated(frame.center().x()));
    text += line(numbered("ALPOS_Y", k), truncated(frame.center().y()));
    if (frame.isRotatable())
        text += line(numbered("ALROT", k), frame.angleDegrees());
    return text + line(numbered("ALWIDTH", k), truncated(frame.size().width()));
}

// Writes one label as a run of keys that share the number k, with p as its side. Unlike a photo, a
// label gets both width and height. The style and rotation lines are left out when they do not
// apply.
QString orderTXTForBRDTextElement(BRDTextElement &label, int p, int k)
{
    // The label text keeps the escaping the declaration gives it.
    QString value = labelText(label);
    // The ampersand must be replaced first, or the ones brought in by the other two replacements
    // would be escaped again. "a<b & c" becomes "a&lt;b &amp; c"; in the wrong order the "<" would
    // end up as "&amp;lt;".
    value.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
    QString text = line(numbered("ALFREETEXT", k), value);
    text += line(numbered("ALTEXTPAGE", k), p);
    text += line(numbered("ALFREETEXTFONT", k), getFontCodeFromName(label.fontName()));
    // The letters are joined in the fixed order B, I, U, so a bold underlined label gives "BU". A
    // plain label gives an empty string and no ALFONTSTYLE line.
    const QString style = QString(label.bold() ? QStringLiteral("B") : QString())
                          + (label.italic() ? QStringLiteral("I") : QString())
                          + (label.underline() ? QStringLiteral("U") : QString());
    if (!style.isEmpty())
        text += line(numbered("ALFONTSTYLE", k), style);
    text += line(numbered("ALTEXTALIGN", k), alignmentLetter(label.alignment()));
    text += line(numbered("ALFONTSIZE", k), label.fontSize());
    const QColor color = labelColor(label);
    // Each channel runs from 0 to 1 and is scaled to 0 to 255, with the fraction cut off and not
    // rounded: a channel of exactly 0.5 gives 127.5 and is written as 127. Pure red comes out as
    // "255,0,0".
    text += line(numbered("ALFONTCOLOR", k), QStringLiteral("%1,%2,%3")
                                                 .arg(int(color.redF() * 255))
                                                 .arg(int(color.greenF() * 255))
                                                 .arg(int(color.blueF() * 255)));
    text += line(numbered("ALTEXTPOS_X", k), truncated(label.center().x()));
    text += line(numbered("ALTEXTPOS_Y", k), truncated(label.center().y()));
    if (label.isRotatable())
        text += line(numbered("ALTEXTROT", k), label.angleDegrees());
    text += line(numbered("ALTEXTWIDTH", k), truncated(label.size().width()));
    return text + line(numbered("ALTEXTHEIGHT", k), truncated(label.size().height()));
}

} // namespace

// Builds the whole text in memory; createOrderXMLForCDOrderWithCart calls it when no text was kept
// from the declaration, and writes the result to disk. The folder and the error are not used, so a
// caller learns of no failure from here. The item sections need the order image records, so
// createOrderImagesForCart has to run first.
QString DODIProtocol::orderTXTWithCart(const BRShoppingCart &cart, const QString &, const QVariant &order, Error *)
{
    // 1.-2. Write the header and the fixed sections.
    QString text = orderTXTHeaderForOrder(order);
    // These sections are written even though they hold no data of the cart. The bare keys
    // SUBJECTLINE and TRANSFERDESCRIPTION go out with nothing after the equals sign.
    text += kCRLF + QStringLiteral("[PRODUCT]") + kCRLF + kCRLF + QStringLiteral("[PHOTOINDEX]") + kCRLF
            + line(QStringLiteral("SUBJECTLINE")) + kCRLF + QStringLiteral("[CUSTSHIP]") + kCRLF
            + line(QStringLiteral("METHOD"), 0) + line(QStringLiteral("TRANSFERDESCRIPTION")) + kCRLF;
    // 3. Write the lines of the cart's items.
    const QString group = cart.group();
    const BRCartItemList &items = cart.items();
    // Prints and posters are read from the cart's prints and get one section for each recorded
    // picture, because count and optimisation can differ from picture to picture. A prints item
    // that is not ordered has an empty list of records and so adds nothing.
    if (group == TMSProductPrints || group == TMSProductPosters) {
        for (int index = 0; index < cart.prints().size(); ++index) {
            const BRPrintsCartItem &item = *cart.prints().at(index);
            for (const QVariant &image : item.orderImages())
                text += orderTXTProductHeaderForPrintsItem(item, image.toMap())
                        + orderTXTForPrintsItem(item, image.toMap(), index) + kCRLF;
        }
        return text;
    }
    // The index is handed on because it is the first part of the picture file names. It has to
    // stay the item's position in cart.items(), the same list createOrderImagesForCart numbered. A
    // group that fits none of the branches adds no text.
    for (int index = 0; index < items.size(); ++index) {
        const BRCartItem &item = *items.at(index);
        if (group == TMSProductPhotoBooks)
            text += orderTXTPhotoProductHeaderForItem(item) + orderTXTForPhotobookItem(item, index) + kCRLF;
        else if (group == TMSProductCalendars)
            text += orderTXTPhotoProductHeaderForItem(item) + orderTXTForCalendarItem(item, index) + kCRLF;
        else if (isDesignedProductGroup(group))
            text += orderTXTPhotoProductHeaderForItem(item) + orderTXTPhotoProductPicturesForItem(item, index) + kCRLF;
    }
    return text;
}

// Uses the order only to test whether it is valid; the values come from this object's state and
// the core. The payment number is the one LM_createCDOrderForCart keeps after a successful
// declaration.
QString DODIProtocol::orderTXTHeaderForOrder(const QVariant &order)
{
    // An attribute that is not set converts to 0 and therefore counts as delivery type 0.
    const int deliveryType = m_attributes.value(DODIDeliveryType).toInt();
    // Lines that depend on the delivery go through this helper. For a type other than 0 it logs a
    // warning and returns an empty string, so the key is missing altogether and not just empty.
    const auto deliveryLine = [&](const QString &key, const QString &value) {
        if (deliveryType == 0)
            return line(key, value);
        LMLogWarn("Unrecognized shipping method: %d", deliveryType);
        return QString();
    };
    // 1.-7. Write the main section.
    QString text = QStringLiteral("[MAIN]") + kCRLF;
    // With a valid order and the location "0", which orderHeadForCart fills in when none is set,
    // this gives "CUSTOMERID=CC0". Without a valid order only "CC" remains.
    text += deliveryLine(QStringLiteral("CUSTOMERID"), QStringLiteral("CC") + (order.isValid() ? m_locationID : QString()));
    text += line(QStringLiteral("KEYACCOUNTID"), m_core->keyAccount());
    if (!m_masterKeyAccount.isEmpty())
        text += line(QStringLiteral("MASTERKEYACCID"), m_masterKeyAccount);
    text += line(QStringLiteral("SOFTWAREID"), QStringLiteral("2.2.2.2")) + line(QStringLiteral("OTXTVERSION"), QStringLiteral("04.00.33"))
            + line(QStringLiteral("CHARACTERSET"), 2);
    text += line(QStringLiteral("LANGUAGE"), m_core->orderCountryCode());
    // DATETIME is the local time at which the text is built, as fourteen digits without
    // separators. ORDERID and IP are written without a value.
    text += line(QStringLiteral("ORDERID"))
            + line(QStringLiteral("DATETIME"), QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
            + line(QStringLiteral("IP"));
    text += line(QStringLiteral("SOFTWARENAME"), BRPreferences::preferences()->productTitleLong());
    // 8.-10. Write the customer's address.
    text += kCRLF + QStringLiteral("[CUSTOMER]") + kCRLF + QStringLiteral("(CUSTOMERA)") + kCRLF;
    text += deliveryLine(QStringLiteral("DELIVERY"), QStringLiteral("10"));
    // A key that the address lacks converts to an empty string, so its line is still written and
    // the set of lines stays the same for each customer.
    const auto address = [this](const char *key) { return m_shippingAddress.value(QLatin1String(key)).toString(); };
    // NAME takes the last name and SURNAME the first name.
    text += line(QStringLiteral("SALUTATION")) + line(QStringLiteral("TITLE")) + line(QStringLiteral("NAME"), address("lastname"))
            + line(QStringLiteral("SURNAME"), address("firstname")) + line(QStringLiteral("COMPANYNAME"))
            + line(QStringLiteral("PHONE")) + line(QStringLiteral("MOBILENO")) + line(QStringLiteral("FAX"))
            + line(QStringLiteral("EMAIL")) + line(QStringLiteral("STREET"), address("street"))
            + line(QStringLiteral("ZIP"), address("zip")) + line(QStringLiteral("CITY"), address("city"))
            + line(QStringLiteral("STATEPROVINCE"), address("state")) + line(QStringLiteral("COUNTRY"), address("country"))
            + line(QStringLiteral("ISOCOUNTRY"), address("iso_country"));
    // 11.-15. Write the payment.
    text += kCRLF + QStringLiteral("[PAYMENT]") + kCRLF + line(QStringLiteral("METHOD"), paymentMethod(m_paymentType));
    if (m_paymentType == 3) {
        text += line(QStringLiteral("STATUS"), QStringLiteral("10"));
        LMLogWarn("Status=10 sollte nie auftreten, da keine CD Bestellung per Rechnung erlaubt");
    } else {
        text += line(QStringLiteral("STATUS"), QStringLiteral("00"));
    }
    if (!m_paymentNo.isEmpty())
        text += line(QStringLiteral("PAYNO"), m_paymentNo);
    // Both conditions must hold: a coupon that was entered but is not in use leaves no trace in
    // the text. A value of zero drops only the price line, and the voucher's id is still written.
    if (!m_coupon.isEmpty() && m_usesCoupon) {
        text += QStringLiteral("(VOUCHER)") + kCRLF + line(QStringLiteral("VOUCHERID"), m_coupon);
        if (m_couponValue != 0)
            text += line(QStringLiteral("VOUCHERPRICE"), m_couponValue);
    }
    return text;
}

// The opening lines of a section come from the product's protocol data: first the "head" attribute
// of order_txt_lines, then the text of each child element in document order. Without a product,
// data or that node the result is one blank line, and the caller's own keys follow it.
QString DODIProtocol::orderTXTProductHeaderForItem(const BRCartItem &item)
{
    const BRProductPtr product = item.product();
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    const XMLTreePtr lines = data && data->xmlTree() ? data->xmlTree()->childNamed(QStringLiteral("order_txt_lines")) : nullptr;
    if (!lines)
        return kCRLF;
    QString text = lines->attributeNamed(QStringLiteral("head")).remove(u'\r').remove(u'\n') + kCRLF;
    // Only elements count, so white space and comments between them in the XML make no lines.
    // Breaks inside an element are removed to keep it on one line.
    for (const XMLTreePtr &child : lines->children())
        if (child->type() == XMLTree::Element)
            text += child->description().remove(u'\r').remove(u'\n') + kCRLF;
    return text;
}

// Used for items made from a design: the quantity is that of the whole item, and optimisation is
// switched on for all of them.
QString DODIProtocol::orderTXTPhotoProductHeaderForItem(const BRCartItem &item)
{
    return orderTXTProductHeaderForItem(item) + line(QStringLiteral("QTY"), item.count())
           + line(QStringLiteral("OPTIMIZE"), 1);
}

// The quantity is the count stored in the picture's record, not one of the item. Optimisation is
// looked up by the original path, since the item knows its pictures by that path and not by the
// file written for the order.
QString DODIProtocol::orderTXTProductHeaderForPrintsItem(const BRPrintsCartItem &item, const QVariantMap &image)
{
    const QString original = image.value(orderimages::OriginalFilenameKey).toString();
    return orderTXTProductHeaderForItem(item) + line(QStringLiteral("QTY"), image.value(QStringLiteral("count")).toInt())
           + line(QStringLiteral("OPTIMIZE"), item.appliesOptimizationForImageAtPath(original) ? 1 : 0);
}

// The record holds the full path of the written file, but only its name goes into FILE because the
// text lies next to the pictures: a path ending in "/0_2.jpg" gives "0_2.jpg". ORGFILE keeps the
// original path as recorded.
QString DODIProtocol::orderTXTForPrintsItem(const BRPrintsCartItem &, const QVariantMap &image, int)
{
    return line(QStringLiteral("IGNOREIMAGESIZE"), 1)
           + line(QStringLiteral("FILE"), QFileInfo(image.value(orderimages::PathKey).toString()).fileName())
           + line(QStringLiteral("ORGFILE"), image.value(orderimages::OriginalFilenameKey).toString());
}

// The names are worked out again here and not read from the records, so this pattern and the one
// in writeDesignImages must change together. An item without a design gives no lines.
QString DODIProtocol::orderTXTPhotoProductPicturesForItem(const BRCartItem &item, int index)
{
    // The order image writer names a design's files "<item>_<photo>.jpg".
    const int photos = item.design() ? int(item.design()->allPhotoElements().size()) : 0;
    QString text;
    // Keys count from 1 and file names from 0. Item 2 with three photos gives FILE=2_0.jpg,
    // FILE2=2_1.jpg and FILE3=2_2.jpg.
    for (int n = 1; n <= photos; ++n) {
        const QString name = QStringLiteral("%1_%2.jpg").arg(index).arg(n - 1);
        text += line(n == 1 ? QStringLiteral("FILE") : numbered("FILE", n), name);
    }
    return text;
}

QString DODIProtocol::orderTXTForCalendarItem(const BRCartItem &item, int index)
{
    // 1.-2. The period: the first id up the product chain that reads "month-year".
    QStringList period;
    // Having exactly two parts is the whole test; the parts are not checked to be numbers. The
    // loop ends at the first id that passes or at the top of the chain.
    for (BRProductPtr product = item.product(); product && period.size() != 2; product = product->parent())
        period = product->productID().split(u'-');
    // When no id fits, the list still holds the parts of the last one tried, so the size has to be
    // tested again. An id "7-2030" gives "07/2030"; without a fitting id the period is just "/".
    const bool dated = period.size() == 2;
    const QString month = dated ? period.at(0).rightJustified(2, u'0') : QString();
    const QString year = dated ? period.at(1) : QString();
    // 3.-4. Write the period, language and pictures.
    return line(QStringLiteral("PERIOD"), month + u'/' + year) + line(QStringLiteral("LANUAGE"), m_core->orderCountryCode())
           + line(QStringLiteral("MONTAGE"), 1) + orderTXTPhotoProductPicturesForItem(item, index) + kCRLF;
}

// Writes the keys of the book as a whole, then walks its sides. The item is const, but its book is
// not: the photos in the book's design are pointed at the order files on the way.
QString DODIProtocol::orderTXTForPhotobookItem(const BRCartItem &item, int)
{
    const auto *bookItem = dynamic_cast<const LMBookCartItem *>(&item);
    const BRBookPtr book = bookItem ? bookItem->orderBook() : nullptr;
    // 1.-4. Write the book's colour and pages.
    const BookProduct product = bookProductOf(item.product());
    const BRProtocolDataPtr data = product.product ? product.product->protocolData() : nullptr;
    // A missing parameter, or no protocol data at all, gives 0, and ALMAXPAGE is written all the
    // same.
    const int maxPages = data ? data->parameters().value(QStringLiteral("book_pages_max")).toInt() : 0;
    QString text;
    if (!product.coverColor.isEmpty())
        text += line(QStringLiteral("ALCOLOR"), albumColorCode(product.coverColor));
    text += line(QStringLiteral("ALMAXPAGE"), maxPages) + line(QStringLiteral("ALPAGENUMBER"), 0)
            + line(QStringLiteral("ALSHADOW"), 0) + line(QStringLiteral("ALTITLEPOS"), 1)
            + line(QStringLiteral("ALPOSITIONING"), product.positioning);
    // An item that is no book item, or whose book has no design, ends with the general keys. This
    // also guards the two uses of the book that follow.
    if (!book || !book->photoBookElement())
        return text;
    // 5. Point the book's photos at the order files.
    replaceImagesInDesignForOrder(*book->photoBookElement(), item.orderImages());
    // 6. Only the sides' direct children are written.
    int p = 0;
    // p numbers the printed sides through the whole book and does not restart on a new page: two
    // pages with two printed sides each give 0, 1, 2 and 3. Children of another type are passed
    // over and use up no number.
    for (const BRDPageElementPtr &page : book->pages()) {
        for (const BRDElementPtr &side : page->children()) {
            if (side->type() != BRDElement::PrintType)
                continue;
            const BRDPhotoElementPtr background = side->backgroundPhotoElement();
            // On side 0 the background is left out when the product has a cover colour, because
            // ALCOLOR already describes that side. Later sides write theirs in either case.
            if (background && !background->imagePath().isEmpty() && (p > 0 || product.coverColor.isEmpty()))
                text += orderTXTForBackgroundPhoto(*background, *side, p);
            // Both counters restart on each side, so keys such as FILE or ALTEXTPOS_X1 come up
            // again for the next side. The ALPAGE or ALTEXTPAGE value in the same run says which
            // side is meant.
            int photoCounter = 1;
            int textCounter = 1;
            for (const BRDElementPtr &child : side->children()) {
                if (child->type() == BRDElement::PictureType) {
                    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(child->photoElement());
                    // The counter moves on only when a photo is written, so an empty frame leaves
                    // no gap: with the second of three frames empty, the third is written as
                    // number 2.
                    if (photo && !photo->imagePath().isEmpty())
                        text += orderTXTForBRDPhotoElement(*photo, *child, p, photoCounter++);
                } else if (child->type() == BRDElement::LabelType) {
                    const auto label = std::dynamic_pointer_cast<BRDTextElement>(child);
                    // Empty labels are skipped in the same way, and photos and labels are numbered
                    // independently of each other.
                    if (label && !label->isEmpty())
                        text += orderTXTForBRDTextElement(*label, p, textCounter++);
                }
            }
            // Counts the side even when nothing was written for it, so the numbers of the sides
            // after it still match their place in the book.
            ++p;
        }
    }
    return text;
}
