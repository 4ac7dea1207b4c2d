// The order declaration: the cart written as the lab's order positions, one
// per print, designed product and photo book, with the files that will follow.
#include "protocols/dodi/DODICore.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProtocolData.h"
#include "model/product/LMCalendarPageModel.h"
#include "model/protocol/TMSProtocol.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODIOrderParts.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace dodiorder;

// name="value" and the blank that follows unless the list marks none.
QString attribute(const QString &name, const QString &value, bool blank = true)
{
    // The three texts are filled in by a single arg call, so a "%1" inside a value stays as it is;
    // chained calls would replace it. With the blank, name pos and value 3 give pos="3" followed
    // by a space, ready for the next attribute.
    return QStringLiteral("%1=\"%2\"%3").arg(name, attributeEscaped(value), blank ? QStringLiteral(" ") : QString());
}

QString attribute(const QString &name, qint64 value, bool blank = true)
{
    return attribute(name, QString::number(value), blank);
}

} // namespace

// One declaration being written: the cart's values and the running state.
class DODIOrderDeclaration
{
public:
    // Keeps a reference to the core, which must outlive this object. Use a new object for each
    // declaration, because the running number for prints starts at 0 here and is not reset later.
    DODIOrderDeclaration(DODICore &core, const QVariantMap &attributes, bool forCD)
        : m_core(core), m_attributes(attributes), m_forCD(forCD)
    {
    }

    // False with the reason when an item cannot be declared, or when the
    // cart would be declared without a single position.
    bool positionsForCart(const BRShoppingCart &cart, QString &text, Error *error);

private:
    // Appends to text as it goes. When it returns false, text may already hold some finished
    // positions or half of one, so the caller has to throw the whole body away.
    bool writePositions(const BRShoppingCart &cart, QString &text, Error *error);
    std::optional<QString> commonAttributes(int quantity, const BRProductPtr &product, qint64 position, Error *error) const;
    bool photoBookPosition(const LMBookCartItem &item, int index, QString &text, Error *error);
    bool calendarPosition(const BRCartItem &item, int index, QString &text, Error *error);
    bool designedProductPosition(const BRCartItem &item, int index, QString &text, Error *error);
    bool printsPositions(const BRPrintsCartItem &item, QString &text, Error *error);
    // The size of a file given by name (in the order image folder) or full path, added to the total.
    qint64 countedSize(const QString &path);
    int walk(const BRDElement &element, QString &text, int k, int side);
    QString picturePart(const BRDPhotoElement &photo, const BRDElement &frame, int k, int side);
    QString textPart(BRDTextElement &label, int k, int side);
    Error missingArticleError(const BRProductPtr &product) const;

    DODICore &m_core;
    // Serves two purposes: it selects the price entry from which the article number is taken, and
    // it carries the discount level.
    QVariantMap m_attributes;
    bool m_forCD;
    // Prints positions count over all prints items.
    int m_printsPosition = 0;
};

// More than a lookup: it registers the file name and adds the size to the total that
// orderdeclaration_request returns. Call it exactly once for each file part written; a second call
// for a file of 1000 bytes would make the total 1000 too high.
qint64 DODIOrderDeclaration::countedSize(const QString &path)
{
    const bool absolute = QFileInfo(path).isAbsolute();
    const QString full = absolute ? path : QDir(m_core.orderImageFolder()).filePath(path);
    const QFileInfo info(full);
    // The lab asks for a file by the name the declaration gave it.
    m_core.BR_addDeclaredFileName(absolute ? info.fileName() : path);
    // A file that is not there counts as 0 bytes and raises no error, although its name has
    // already been registered.
    const qint64 size = info.isFile() ? info.size() : 0;
    m_core.BR_addToTotalFilesize(size);
    return size;
}

Error DODIOrderDeclaration::missingArticleError(const BRProductPtr &product) const
{
    const QString name = product ? product->productID() : QString();
    return LMError::error(LMErrorOrderProductNotDeclarable,
                          QStringLiteral("The lab has no article for the product “%@”. The order was not sent."), name);
}

std::optional<QString> DODIOrderDeclaration::commonAttributes(int quantity, const BRProductPtr &product,
                                                              qint64 position, Error *error) const
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    // A missing product, missing protocol data, a price entry that is no map and a map without the
    // article all end in the same empty string, so the single test below covers each of them.
    const QString article = data ? data->priceInfo(m_attributes).toMap().value(DODIPriceArtID).toString() : QString();
    if (article.isEmpty()) {
        if (error)
            *error = missingArticleError(product);
        return std::nullopt;
    }
    // The default covers a level that was not given. One that was given but is empty gets through
    // here and is turned into "0" where the attribute is written.
    const QString level = m_attributes.value(DODIDiscountLevel, QStringLiteral("0")).toString();
    QString text = attribute(QStringLiteral("quantity"), quantity);
    if (!m_forCD)
        text += attribute(QStringLiteral("archive"), QStringLiteral("0"));
    text += attribute(QStringLiteral("ignore_image_size"), QStringLiteral("yes"));
    text += attribute(QStringLiteral("art_id"), article);
    text += attribute(QStringLiteral("discount_level"), level.isEmpty() ? QStringLiteral("0") : level);
    text += attribute(QStringLiteral("pos"), position);
    // The tag is left open and ends in a blank. Callers may add further attributes directly, as
    // the prints do with optimize, and must then close it with ">" themselves.
    return QStringLiteral("<orderposition ") + text;
}

bool DODIOrderDeclaration::positionsForCart(const BRShoppingCart &cart, QString &text, Error *error)
{
    // The text already holds the session ID and the head, so testing it for emptiness would say
    // nothing. Only growth shows that a position was written: a text of 120 characters must be
    // longer than 120 afterwards.
    const qsizetype start = text.size();
    if (!writePositions(cart, text, error))
        return false;
    if (text.size() > start)
        return true;
    // An order without positions would upload nothing, and the lab would
    // still answer it as received.
    if (error)
        *error = LMError::error(LMErrorOrderProductNotDeclarable,
                                QStringLiteral("The lab cannot take this product. The order was not sent."));
    return false;
}

bool DODIOrderDeclaration::writePositions(const BRShoppingCart &cart, QString &text, Error *error)
{
    const QString group = cart.group();
    const BRCartItemList &items = cart.items();
    // Prints and posters branch off because one cart item can yield many positions, numbered by
    // m_printsPosition. The other groups write at most one position for an item and use its index
    // in the cart as the number.
    if (group == TMSProductPrints || group == TMSProductPosters) {
        for (const BRPrintsCartItemPtr &item : cart.prints())
            if (!printsPositions(*item, text, error))
                return false;
        return true;
    }
    for (int index = 0; index < items.size(); ++index) {
        const BRCartItem &item = *items.at(index);
        // Starts as true, so a group that no branch handles, or an item of a photo book cart that
        // is no book, writes nothing and is not an error here. If that leaves the cart without any
        // position, positionsForCart reports it.
        bool written = true;
        if (group == TMSProductPhotoBooks) {
            const auto *book = dynamic_cast<const LMBookCartItem *>(&item);
            written = book ? photoBookPosition(*book, index, text, error) : true;
        } else if (group == TMSProductCalendars) {
            written = calendarPosition(item, index, text, error);
        } else if (isDesignedProductGroup(group)) {
            written = designedProductPosition(item, index, text, error);
        }
        if (!written)
            return false;
    }
    return true;
}

// ---- prints

namespace {

// The lab tells papers apart by their articles: a paper of the format that
// the edition gives an article of its own is declared as that article.
BRProductPtr articleForPaper(const BRPrintsCartItem &item, const QString &paper, const QVariantMap &selectors)
{
    const BRProductPtr format = item.product();
    if (!format || paper.isEmpty())
        return format;
    // A child must match the paper's name and also have an article for these selectors. A match
    // without an article does not end the search, and if none qualifies the format itself is used.
    // That may be null or have no article either, which commonAttributes then reports.
    for (const BRProductPtr &child : format->children()) {
        if (child->attribute(QStringLiteral("dispname")) != paper || !child->protocolData())
            continue;
        if (!child->protocolData()->priceInfo(selectors).toMap().value(DODIPriceArtID).toString().isEmpty())
            return child;
    }
    return format;
}

} // namespace

bool DODIOrderDeclaration::printsPositions(const BRPrintsCartItem &item, QString &text, Error *error)
{
    for (const QVariant &value : item.orderImages()) {
        const QVariantMap image = value.toMap();
        // Two paths are in play. The original one is the key for the customer's settings, such as
        // paper and optimization; the one under PathKey names the file that is declared. Looking
        // up settings by the second would miss them.
        const QString original = image.value(orderimages::OriginalFilenameKey).toString();
        const BRProductPtr article = articleForPaper(item, item.paperTypeForImageAtPath(original), m_attributes);
        // The number goes on from item to item: if the first item has three images they get 0, 1
        // and 2, and the next item starts at 3. Restarting it for each item would give two
        // positions the same number.
        const std::optional<QString> common = commonAttributes(image.value(QStringLiteral("count")).toInt(),
                                                               article, m_printsPosition++, error);
        if (!common)
            return false;
        // The print's own setting, which the customer may have changed from
        // the picture's; a picture without an entry keeps its own.
        const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(original);
        const bool optimize = !item.dictionaryForImageAtPath(original).isNull()
            ? item.appliesOptimizationForImageAtPath(original)
            : picture && picture->appliesOptimization();
        // For an absolute path the filename attribute and the name registered by countedSize are
        // both its last component, so what is declared and what is expected for upload agree.
        const QString path = image.value(orderimages::PathKey).toString();
        text += *common + attribute(QStringLiteral("optimize"), optimize ? 1 : 0, false);
        text += QStringLiteral("><parts><part ") + attribute(QStringLiteral("order_part_id"), 0)
                + attribute(QStringLiteral("type"), QStringLiteral("file"))
                + attribute(QStringLiteral("filename"), QFileInfo(path).fileName())
                + attribute(QStringLiteral("filesize"), countedSize(path), false)
                + QStringLiteral("/></parts></orderposition>");
    }
    return true;
}

// ---- designed products and calendars

namespace {

// A record without a path stands for a place in the product that has no picture file.
bool isPlaceholder(const QVariant &record)
{
    return record.toMap().value(orderimages::PathKey).toString().isEmpty();
}

} // namespace

bool DODIOrderDeclaration::designedProductPosition(const BRCartItem &item, int index, QString &text, Error *error)
{
    const QVariantList images = item.orderImages();
    // False for an empty list as well as for a list of placeholders only. Once this has passed, a
    // list with a single record is certain to have a path in it, which the short form further down
    // depends on.
    const bool anyImage = std::any_of(images.begin(), images.end(), [](const QVariant &v) { return !isPlaceholder(v); });
    if (!anyImage) {
        // The single-image form would read an image that is not there.
        if (error)
            *error = LMError::error(LMErrorOrderProductNotDeclarable,
                                    QStringLiteral("The product “%@” has no order images. The order was not sent."),
                                    item.product() ? item.product()->productID() : QString());
        return false;
    }
    const std::optional<QString> common = commonAttributes(item.count(), item.product(), index, error);
    if (!common)
        return false;
    // Counts all records, placeholders included. One picture plus one placeholder is therefore
    // written in the longer form below, with a single part.
    if (images.size() == 1) {
        const QString path = images.first().toMap().value(orderimages::PathKey).toString();
        text += *common + QStringLiteral("><parts><part ") + attribute(QStringLiteral("order_part_id"), 0)
                + attribute(QStringLiteral("type"), QStringLiteral("file")) + attribute(QStringLiteral("filename"), path)
                + attribute(QStringLiteral("filesize"), countedSize(path), false)
                + QStringLiteral("/></parts></orderposition>");
        return true;
    }
    QString position = *common + QStringLiteral("><parts>");
    // Numbers only the parts written, so the numbering has no gaps: a picture, a placeholder and
    // another picture give parts 0 and 1.
    int k = 0;
    for (const QVariant &value : images) {
        if (isPlaceholder(value))
            continue;
        const QString path = value.toMap().value(orderimages::PathKey).toString();
        position += QStringLiteral("<part ") + attribute(QStringLiteral("order_part_id"), k++)
                    + attribute(QStringLiteral("type"), QStringLiteral("file"))
                    + attribute(QStringLiteral("filename"), path)
                    + attribute(QStringLiteral("filesize"), countedSize(path))
                    + attribute(QStringLiteral("text"), QString(), false) + QStringLiteral("/>");
    }
    position += QStringLiteral("</parts>");
    LMLogDebug("voriraza: %@", position);
    text += position + QStringLiteral(" </orderposition>");
    return true;
}

bool DODIOrderDeclaration::calendarPosition(const BRCartItem &item, int index, QString &text, Error *error)
{
    const BRProductPtr product = item.product();
    const std::optional<QString> common = commonAttributes(item.count(), product, index, error);
    if (!common)
        return false;
    text += *common + QStringLiteral("><parts>");
    // The page number starts at 1 for the product "index" and at 0 for the others. It is kept
    // apart from j, which numbers the files. With three records of which the second is a
    // placeholder, a product starting at 0 gets parts 0 and 1 on pages 0 and 2, so the third month
    // stays in its place.
    int page = product && product->productID() == QLatin1String("index") ? 1 : 0;
    int j = 0;
    for (const QVariant &value : item.orderImages()) {
        // A month left without a picture sends no file: the lab would ask
        // for a file without a name. Its page still counts.
        if (isPlaceholder(value)) {
            ++page;
            continue;
        }
        const QString path = value.toMap().value(orderimages::PathKey).toString();
        text += QStringLiteral("<part ") + attribute(QStringLiteral("order_part_id"), j++)
                + attribute(QStringLiteral("type"), QStringLiteral("file")) + attribute(QStringLiteral("filename"), path)
                + attribute(QStringLiteral("filesize"), countedSize(path))
                + attribute(QStringLiteral("position_page"), page++, false) + QStringLiteral("/>");
    }
    // The month the customer's calendar begins with, wherever the catalogue
    // keeps it: a variant's own "MM-YYYY" id, its parent's, or its "calmonth".
    const auto [month, year] = LMCalendarPageModel::startOfCalendar(product);
    // The year and month come from the calendar's start and not from its pictures, so leading
    // placeholders don't shift them.
    text += QStringLiteral("</parts><voriraza ") + attribute(QStringLiteral("start_year"), year)
            + attribute(QStringLiteral("language"), m_core.orderCountryCode())
            + attribute(QStringLiteral("start_month"), month, false)
            + QStringLiteral("/> </orderposition>");
    return true;
}

// ---- photo books

bool DODIOrderDeclaration::photoBookPosition(const LMBookCartItem &item, int index, QString &text, Error *error)
{
    // 1.-2. The product the lab knows, its cover colour and positioning.
    const BookProduct bookProduct = bookProductOf(item.product());
    // From here on the resolved product is used instead of the item's own, so the article is the
    // one of the product the lab knows. If it is null, commonAttributes fails and the book is not
    // declared.
    const BRProductPtr product = bookProduct.product;
    const QString coverColor = bookProduct.coverColor;
    const int positioning = bookProduct.positioning;
    // 3. Write the item's common attributes.
    const std::optional<QString> common = commonAttributes(item.count(), product, index, error);
    if (!common)
        return false;
    text += *common + QStringLiteral("><parts>");
    // 4. Point the book's photos at the order files.
    const BRBookPtr book = item.orderBook();
    // Has to come before the walk: picturePart takes the file name from the photo elements and
    // looks its size up among the order files.
    if (book && book->photoBookElement())
        replaceImagesInDesignForOrder(*book->photoBookElement(), item.orderImages());
    // 5. Write the parts, side by side.
    int k = 0;
    // Neither counter is reset within the book. The part number k runs over all sides, and side
    // advances for every print element of every page, also for one that yields no part, so that
    // later sides keep their page number.
    int side = 0;
    for (const BRDPageElementPtr &page : book ? book->pages() : QList<BRDPageElementPtr>()) {
        for (const BRDElementPtr &child : page->children()) {
            if (child->type() != BRDElement::PrintType)
                continue;
            // The side's pictures and texts are collected apart because the background has to
            // stand before them in the XML, although its number is known only after they have been
            // counted. If they take 0, 1 and 2, the background is written first with number 3, and
            // the next side goes on with 4.
            QString parts;
            k = walk(*child, parts, k, side);
            const BRDPhotoElementPtr background = child->backgroundPhotoElement();
            // A background needs at least one part counted so far in the book. It also needs a
            // code above 0; without one no part is written and k stays as it is, so no number is
            // lost.
            if (background && k > 0 && background->type() == BRDElement::PhotoType) {
                const int code = backgroundCode(*background, *child);
                if (code > 0) {
                    text += QStringLiteral("<part ") + attribute(QStringLiteral("order_part_id"), k)
                            + attribute(QStringLiteral("type"), QStringLiteral("bg"))
                            + attribute(QStringLiteral("position_page"), side)
                            + attribute(QStringLiteral("background_id"), code, false) + QStringLiteral("/>");
                    ++k;
                }
            }
            text += parts;
            ++side;
        }
    }
    // 6.-7. Close the parts and write the language, positioning and cover colour.
    text += QStringLiteral("</parts><voriraza ") + attribute(QStringLiteral("language"), m_core.orderCountryCode())
            + attribute(QStringLiteral("positioning"), positioning);
    // The first character of the colour, whatever it is, is replaced by "#": "xA1B2C3" becomes
    // "#A1B2C3". Without a cover colour the attribute is left out altogether.
    if (!coverColor.isEmpty())
        text += attribute(QStringLiteral("color"), QStringLiteral("#") + coverColor.mid(1));
    text += QStringLiteral("/> </orderposition>");
    return true;
}

namespace {

QString geometryAttributes(const BRDElement &element)
{
    // The position is the element's centre, not its corner, so anything that reads it has to
    // subtract half the width and height to find the edge. The angle is held in radians and sent
    // in degrees: half of pi, about 1.5708, becomes 90.
    return attribute(QStringLiteral("position_x"), truncated(element.center().x()))
           + attribute(QStringLiteral("position_y"), truncated(element.center().y()))
           + attribute(QStringLiteral("width"), truncated(element.size().width()))
           + attribute(QStringLiteral("height"), truncated(element.size().height()))
           + attribute(QStringLiteral("rotation"), truncated(double(element.angle() * 180.0f) / M_PI));
}

QString labelColorText(BRDTextElement &label)
{
    const QColor color = labelColor(label);
    // The channel is cut off, not rounded: 0.5 times 255 is 127.5, which becomes 127 and is
    // written as 7F. Only a full 1.0 reaches FF. Two digits for each channel keep the text at six
    // characters.
    const auto channel = [](float value) { return int(value * 255); };
    return QString::asprintf("%02x%02x%02x", channel(color.redF()), channel(color.greenF()), channel(color.blueF()))
        .toUpper();
}

QString labelStyle(const BRDTextElement &label)
{
    // The letters are joined in a fixed order, so bold and underlined gives "bu". An empty result
    // makes textPart leave out the font_style attribute.
    QString style;
    if (label.bold())
        style += u'b';
    if (label.italic())
        style += u'I';
    if (label.underline())
        style += u'u';
    return style;
}

QString alignmentName(int code)
{
    switch (code) {
    case BRDTextElement::LeftAlignment:
        return QStringLiteral("left");
    case BRDTextElement::RightAlignment:
        return QStringLiteral("right");
    case BRDTextElement::CenterAlignment:
        return QStringLiteral("center");
    // For any other code the attribute is still written, with an empty value.
    default:
        return QStringLiteral("");
    }
}

} // namespace

QString DODIOrderDeclaration::picturePart(const BRDPhotoElement &photo, const BRDElement &frame, int k, int side)
{
    // The size is looked up by the bare file name, so it is read from the order image folder
    // whatever folder the stored path names. The geometry comes from the frame and not from the
    // photo inside it.
    const QString name = photo.imagePathForStorage();
    return QStringLiteral("<part ") + attribute(QStringLiteral("order_part_id"), k)
           + attribute(QStringLiteral("type"), QStringLiteral("file")) + attribute(QStringLiteral("filename"), name)
           + attribute(QStringLiteral("filesize"), countedSize(QFileInfo(name).fileName()))
           + attribute(QStringLiteral("position_page"), side) + geometryAttributes(frame) + QStringLiteral("/>");
}

QString DODIOrderDeclaration::textPart(BRDTextElement &label, int k, int side)
{
    // Fetched beforehand because it decides whether its attribute appears at all; the other
    // attributes are written for each text.
    const QString style = labelStyle(label);
    return QStringLiteral("<part ") + attribute(QStringLiteral("order_part_id"), k)
           + attribute(QStringLiteral("type"), QStringLiteral("text")) + attribute(QStringLiteral("text"), labelText(label))
           + attribute(QStringLiteral("position_page"), side) + attribute(QStringLiteral("font_family"), label.fontName())
           + attribute(QStringLiteral("font_height"), label.fontSize())
           + attribute(QStringLiteral("font_color"), labelColorText(label))
           + (style.isEmpty() ? QString() : attribute(QStringLiteral("font_style"), style))
           + attribute(QStringLiteral("alignment"), alignmentName(label.alignment())) + geometryAttributes(label)
           + QStringLiteral("/>");
}

// Goes depth first and writes an element's part before those of the elements inside it. A picture
// without a photo or path, or a label without contents, takes no number, but what is nested in it
// is still visited. Starting at 4, a picture with a label inside gives parts 4 and 5, and 6 is
// returned.
int DODIOrderDeclaration::walk(const BRDElement &element, QString &text, int k, int side)
{
    for (const BRDElementPtr &child : element.children()) {
        if (child->type() == BRDElement::PictureType) {
            const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(child->photoElement());
            if (photo && !photo->imagePath().isEmpty())
                text += picturePart(*photo, *child, k++, side);
        } else if (child->type() == BRDElement::LabelType) {
            const auto label = std::dynamic_pointer_cast<BRDTextElement>(child);
            if (label && !label->contents().isEmpty())
                text += textPart(*label, k++, side);
        }
        // The counter is passed by value, so the result must be assigned back. Otherwise the next
        // sibling would reuse the numbers given out further down.
        k = walk(*child, text, k, side);
    }
    return k;
}

// ---- the body

std::optional<QString> DODICore::LM_orderdeclarationBodyForCart(const BRShoppingCart &cart, const QString &head,
                                                                const QString &footer, const QVariantMap &attributes,
                                                                bool forCD, Error *error)
{
    // The total grows as a side effect of writing the positions, so it has to start from zero
    // here; sizes from an earlier declaration would otherwise be counted again.
    BR_resetTotalFilesize();
    QString body = taggedString(QStringLiteral("ocsid"), m_sessionID) + head;
    DODIOrderDeclaration declaration(*this, attributes, forCD);
    if (!declaration.positionsForCart(cart, body, error)) {
        // A cart that fails halfway has already added the sizes of its first files. They are taken
        // out again, since nothing will be sent for them.
        BR_resetTotalFilesize();
        return std::nullopt;
    }
    return body + footer;
}

qint64 DODICore::orderdeclarationForCart(const BRShoppingCart &cart, const QString &head, const QString &footer,
                                         const QVariantMap &attributes, QString *orderID, Error *error)
{
    const std::optional<QString> body = LM_orderdeclarationBodyForCart(cart, head, footer, attributes, false, error);
    // When the body cannot be written no request is made and error holds the reason. The -1 equals
    // what orderdeclaration_request returns on failure, so callers have one value to test;
    // otherwise the result is the number of bytes to upload.
    return body ? orderdeclaration_request(*body, orderID, error) : -1;
}

std::optional<QByteArray> DODICore::cdorderdeclarationForCart(const BRShoppingCart &cart, const QString &head,
                                                              const QString &footer, const QVariantMap &attributes,
                                                              QString *orderID, QString *paymentNo, Error *error)
{
    // The same body as for an upload, except that with forCD set its positions carry no archive
    // attribute.
    const std::optional<QString> body = LM_orderdeclarationBodyForCart(cart, head, footer, attributes, true, error);
    if (!body)
        return std::nullopt;
    return cdorderdeclaration_request(*body, orderID, paymentNo, error);
}
