// Turning the cart into an order of the lab: the order images in the order
// folder, the declaration (online or disc order) and the disc's order text.
#include "protocols/dodi/DODIProtocol.h"

#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIOrderParts.h"

#include "designer/BRBook.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "images/CoreImageHelper.h"
#include "images/ImageSizeExtensions.h"
#include "images/LMJpegCodec.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

// The lab asks for no encoder setting: quality 90 keeps print detail at a
// third of the size of a lossless picture.
constexpr int kOrderJPEGQuality = 90;
// Headroom over the print size before a picture is shrunk.
constexpr double kNeededSizeMargin = 1.05;
constexpr int kPaymentRefused = 613;

const QString kPictureNotReadable = QStringLiteral("The picture “%@” could not be read for the order.");
const QString kFileNotWritten = QStringLiteral(
    "The file “%@” could not be written into the order folder. Check that the disk is not full and that the "
    "folder may be written to.");

bool fail(Error *error, const QString &suggestionKey, const QString &name)
{
    setError(error, LMError::error(LMErrorOrderFilesNotWritten, suggestionKey, name));
    return false;
}

// The print resolution of the product the lab makes: a book variant that is
// ordered as its parent has its data there.
int dotsPerMmOfItem(const BRCartItem &item)
{
    for (BRProductPtr product = item.product(); product; product = product->parent()) {
        if (const BRProtocolDataPtr data = product->protocolData())
            return data->dotsPerMm();
        if (!product->useParentProductInProtocol())
            break;
    }
    return 0;
}

// The visible part of the photo, shrunk when it has more pixels than the
// print needs. Only this picture is held while it is made.
QImage orderImageOfPhoto(BRDPhotoElement &photo, int dotsPerMm)
{
    const QImage image = photo.visibleImage();
    if (image.isNull())
        return image;
    const BRDElement *frame = photo.parent();
    const QSizeF needed = (frame ? frame->size() : photo.size()) * double(dotsPerMm) * kNeededSizeMargin;
    // Without a resolution of the lab's there is no size to shrink to.
    if (dotsPerMm <= 0 || double(image.width()) * double(image.height()) <= needed.width() * needed.height()) {
        LMLogWarn("original resolution < needed resolution... no resizing");
        return image;
    }
    LMLogDebug("shrinking image");
    const QSize target = imagesize::minimumSizeOfImageWithSize(QSizeF(image.size()), needed).toSize().expandedTo(QSize(1, 1));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The declaration has no word for a frame's lab decoration (an oval cut, a
// shadow, a passe-partout), and the lab prints each file as it gets it. A
// decorated picture therefore goes out as the frame shows it: its effects
// applied in order, as the renderer applies them, on white at the frame's
// size, which is the size the declaration gives its part.
QImage decoratedOrderImage(const BRDPhotoElement &photo, const QImage &visible, int dotsPerMm)
{
    const auto *frame = dynamic_cast<const BRDPictureElement *>(photo.parent());
    if (!frame || visible.isNull() || frame->size().isEmpty())
        return visible;
    const QList<BREffectPtr> effects = frame->effects();
    const bool labDecoration = std::any_of(effects.begin(), effects.end(), [](const BREffectPtr &effect) {
        return std::dynamic_pointer_cast<BRServerSideDecoEffect>(effect) != nullptr;
    });
    if (!labDecoration)
        return visible;
    // Without the lab's resolution the picture keeps its own.
    const double perMm = dotsPerMm > 0 ? double(dotsPerMm) : double(visible.width()) / frame->size().width();
    const QSizeF pixels = frame->size() * perMm;
    const QImage premultiplied = visible.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ExtentImage chain = CoreImageHelper::scaleImage(
        ExtentImage{premultiplied, QRectF(QPointF(0, 0), QSizeF(premultiplied.size()))}, pixels);
    for (const BREffectPtr &effect : effects) {
        if (effect && !chain.isNull())
            chain = effect->attachToImageAtScalingFactor(chain, QRectF(QPointF(0, 0), pixels), true, perMm);
    }
    if (chain.isNull())
        return visible;
    QImage decorated(pixels.toSize().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    decorated.fill(Qt::white);
    QPainter painter(&decorated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(chain.extent, chain.image);
    painter.end();
    return decorated;
}

bool writeDesignImages(BRCartItem &item, int index, const QString &folder, Error *error)
{
    const auto *bookItem = dynamic_cast<const LMBookCartItem *>(&item);
    const BRDElementPtr design = bookItem ? (bookItem->orderBook() ? bookItem->orderBook()->photoBookElement() : nullptr)
                                          : item.design();
    const int dotsPerMm = dotsPerMmOfItem(item);
    QVariantList records;
    int j = 0;
    for (const BRDPhotoElementPtr &photo : design ? design->allPhotoElements() : QList<BRDPhotoElementPtr>()) {
        const int position = j++;
        if (photo->imagePath().isEmpty()) {
            records.append(orderimages::nullRecord());
            continue;
        }
        const QString name = QStringLiteral("%1_%2.jpg").arg(index).arg(position);
        const QImage image = decoratedOrderImage(*photo, orderImageOfPhoto(*photo, dotsPerMm), dotsPerMm);
        const QByteArray data = image.isNull() ? QByteArray() : jpegcodec::encode(image, kOrderJPEGQuality);
        if (data.isEmpty())
            return fail(error, kPictureNotReadable, QFileInfo(photo->imagePath()).fileName());
        if (!atomicfile::write(QDir(folder).filePath(name), data))
            return fail(error, kFileNotWritten, name);
        records.append(orderimages::record(photo->imagePath(), name, photo));
    }
    item.setOrderImages(records);
    return true;
}

// A copy of the print entry, with the written file's full path.
QVariantMap printRecord(const LMPrintEntry &entry, const QString &path)
{
    QVariantMap record = orderimages::record(entry.path, path);
    record.insert(QStringLiteral("count"), entry.count);
    record.insert(QStringLiteral("willOrder"), entry.willOrder);
    record.insert(QStringLiteral("Cut"), entry.cut);
    record.insert(QStringLiteral("estimatedSize"), entry.estimatedSize);
    if (entry.printInfo)
        record.insert(QStringLiteral("PrintInfo"), QVariant::fromValue(entry.printInfo));
    return record;
}

bool writePrintImages(BRPrintsCartItem &item, int index, const QString &folder, Error *error)
{
    QVariantList records;
    int k = 0;
    for (const LMPrintEntry &entry : item.imagesToOrder()) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1_%2.jpg").arg(index).arg(k++));
        const QByteArray data = item.jpegApplyingCut(entry).value(QStringLiteral("image")).toByteArray();
        if (data.isEmpty())
            return fail(error, kPictureNotReadable, QFileInfo(entry.path).fileName());
        if (!atomicfile::write(path, data))
            return fail(error, kFileNotWritten, QFileInfo(path).fileName());
        records.append(printRecord(entry, path));
    }
    item.setOrderImages(records);
    return true;
}

} // namespace

// ---- order images

void DODIProtocol::createOrderImagesForCart(BRShoppingCart *cart, const QString &folder, Error *error)
{
    if (!cart)
        return;
    // The declaration's file sizes and the upload read the files here.
    m_core->setOrderImageFolder(folder);
    m_orderImagesFailed = true;
    for (const BRCartItemPtr &item : cart->items())
        item->setOrderImages({});
    for (const BRPrintsCartItemPtr &item : cart->prints())
        item->setOrderImages({});
    if (!QDir().mkpath(folder)) {
        fail(error, kFileNotWritten, folder);
        return;
    }
    // 1. Write the design pictures of each item.
    const BRCartItemList &items = cart->items();
    for (int i = 0; i < items.size(); ++i)
        if (!writeDesignImages(*items.at(i), i, folder, error))
            return;
    // 2. An item not ordered keeps its index, and records nothing.
    const QList<BRPrintsCartItemPtr> &prints = cart->prints();
    for (int p = 0; p < prints.size(); ++p)
        if (prints.at(p)->willOrder() && !writePrintImages(*prints.at(p), p, folder, error))
            return;
    m_orderImagesFailed = false;
}

// ---- head and footer

QString DODIProtocol::orderHeadForCart(const BRShoppingCart &cart)
{
    const auto attribute = [this](const QString &key) { return m_attributes.value(key).toString(); };
    if (m_locationID.isEmpty())
        m_locationID = QStringLiteral("0");
    QString head = taggedString(QStringLiteral("input_source"), attribute(DODIInputSource))
                   + taggedString(QStringLiteral("delivery_type"), attribute(DODIDeliveryType))
                   + taggedString(QStringLiteral("loc_id"), m_locationID)
                   + taggedString(QStringLiteral("transfer_id"), cart.transferInfo().value(DODITransferArticleID).toString())
                   + taggedString(QStringLiteral("transfer_discount"), attribute(DODIDiscountLevel))
                   + taggedString(QStringLiteral("couponid"), m_coupon)
                   + taggedString(QStringLiteral("campaign_no"), m_couponCampaign)
                   + taggedString(QStringLiteral("payment_id"), QString::number(m_paymentType));
    if (m_paymentType != TMSPaymentCreditCard && m_paymentType != TMSPaymentDebit)
        return head;
    // The ISO code of the lab's own country list, found by the country's name.
    const QString country = m_shippingAddress.value(QStringLiteral("country")).toString();
    m_core->setOrderCountryCode(country);
    QString isoCountry = m_shippingAddress.value(QStringLiteral("iso_country")).toString();
    const XMLTreePtr list = XMLTree::treeWithData(m_core->countryList().toUtf8());
    const XMLTreePtr content = list ? list->descendentNamed(QStringLiteral("content")) : nullptr;
    for (const XMLTreePtr &entry : childElements(content)) {
        const XMLTreePtr name = entry->childNamed(QStringLiteral("name"));
        if (name && name->description() == country) {
            const XMLTreePtr code = entry->childNamed(QStringLiteral("iso_code"));
            isoCountry = code ? code->description() : QString();
            break;
        }
    }
    head += QStringLiteral("<shipping_address");
    for (const char *key : {"firstname", "lastname", "street", "zip", "city"})
        head += QStringLiteral(" %1=\"%2\"").arg(QLatin1String(key),
                                                 dodiorder::attributeEscaped(m_shippingAddress.value(QLatin1String(key)).toString()));
    head += QStringLiteral(" country=\"%1\" iso_country=\"%2\"/>")
                .arg(dodiorder::attributeEscaped(country), dodiorder::attributeEscaped(isoCountry));
    return head;
}

QString DODIProtocol::orderFooter() const
{
    if (m_attributes.value(DODIDeliveryType).toString() != QLatin1String("1"))
        return QString();
    const auto value = [this](const char *key) { return m_paymentData.value(QLatin1String(key)).toString(); };
    if (m_paymentType == TMSPaymentCreditCard) {
        const QString month = value("month");
        // A two-digit year is already what the lab takes; a longer one loses its century.
        const QString year = value("year");
        return QStringLiteral("<cc_info>") + taggedString(QStringLiteral("cc_brand"), value("brand"))
               + taggedString(QStringLiteral("cc_holder"), value("holder"))
               + taggedString(QStringLiteral("cc_number"), value("number"))
               + taggedString(QStringLiteral("cc_valid_month"), month.size() < 2 ? u'0' + month : month)
               + taggedString(QStringLiteral("cc_valid_year"), year.size() > 2 ? year.mid(2) : year)
               + taggedString(QStringLiteral("cc_validation_code"), value("cvv")) + QStringLiteral("</cc_info>");
    }
    if (m_paymentType == TMSPaymentDebit)
        return QStringLiteral("<debit_info>") + taggedString(QStringLiteral("debit_holder"), value("holder"))
               + taggedString(QStringLiteral("debit_bankname"), value("bankname"))
               + taggedString(QStringLiteral("debit_bankcode"), value("bankcode"))
               + taggedString(QStringLiteral("debit_account_number"), value("accountnumber"))
               + QStringLiteral("</debit_info>");
    return QString();
}

// ---- declaration

namespace {

// No answer from the lab, or none it could read.
constexpr int kDeclarationUnanswered = 1000;
constexpr int kAllFilesAtLab = 53;

// A refused payment is told by its code alone: the wizard goes back to the payment page.
int declarationFailed(const DODIProtocol &protocol, Error declared, Error *error)
{
    if (declared.domain() == TMSErrorDomain && declared.code() == kPaymentRefused)
        declared = Error(TMSErrorDomain, kPaymentRefused);
    else
        declared = protocol.described(declared);
    setError(error, declared);
    return declared.code();
}

} // namespace

int DODIProtocol::createOrderForCart(BRShoppingCart *cart, Error *error)
{
    if (!cart)
        return 0;
    m_orderInSession = false;
    if (m_orderImagesFailed) {
        // Declaring what was not written would leave the lab waiting for files.
        m_orderID.clear();
        fail(error, kFileNotWritten, m_core->orderImageFolder());
        return LMErrorOrderFilesNotWritten;
    }
    return isCDOrder() ? LM_createCDOrderForCart(*cart, error) : LM_createOnlineOrderForCart(*cart, error);
}

int DODIProtocol::LM_createOnlineOrderForCart(BRShoppingCart &cart, Error *error)
{
    // 1.-2. Prepare the head and footer and start afresh.
    const QString head = orderHeadForCart(cart);
    const QString footer = orderFooter();
    m_orderID.clear();
    m_txtData.clear();
    m_orderInSession = false;
    const QString session = m_core->sessionID();
    if (!m_unansweredDeclarationSession.isEmpty() && m_unansweredDeclarationSession == session) {
        Error asked;
        if (orderDeclaredInSession(&asked)) {
            // Trying again sends that order on; its id comes with the finish.
            m_unansweredDeclarationSession.clear();
            m_orderInSession = true;
            m_totalUploadFilesize = m_core->totalFilesize();
            LMLogWarn("the lab holds the order declared before; not declaring it again");
            return 0;
        }
        if (!asked.isNull()) {
            setError(error, described(asked));
            return asked.code();
        }
    }
    m_unansweredDeclarationSession.clear();
    // 3. Declare the order.
    Error declared;
    QString orderID;
    m_totalUploadFilesize = m_core->orderdeclarationForCart(cart, head, footer, m_attributes, &orderID, &declared);
    LMLogDebug("Total upload filesize: %d", m_totalUploadFilesize);
    // 4.-5. Stop on a failed declaration, else keep the order's id.
    if (!declared.isNull()) {
        // Without an answer the lab may have made the order all the same.
        if (declared.domain() == TMSErrorDomain && declared.code() == kDeclarationUnanswered)
            m_unansweredDeclarationSession = session;
        return declarationFailed(*this, declared, error);
    }
    m_orderID = orderID;
    return orderID.toInt();
}

bool DODIProtocol::orderDeclaredInSession(Error *error)
{
    // The lab answers the upload control of a session that holds an order
    // with the next file it lacks, or 53 when it has them all; a session
    // without one gets an error of its own.
    QString uploadID, uploadURL, name;
    qint64 submitted = 0, total = 0;
    Error asked;
    int result = m_core->uploadctrl_request(QStringLiteral("start"), &uploadID, &uploadURL, &name, QString(), &submitted,
                                            &total, &asked);
    if (result == 0 && !asked.isNull())
        result = asked.code();
    if (result == 0 || result == kAllFilesAtLab)
        return true;
    if (result == kDeclarationUnanswered)
        setError(error, asked.isNull() ? Error(TMSErrorDomain, kDeclarationUnanswered) : asked);
    return false;
}

int DODIProtocol::LM_createCDOrderForCart(BRShoppingCart &cart, Error *error)
{
    const QString head = orderHeadForCart(cart);
    const QString footer = orderFooter();
    m_orderID.clear();
    m_paymentNo.clear();
    m_txtData.clear();
    Error declared;
    QString orderID;
    QString paymentNo;
    const std::optional<QByteArray> text =
        m_core->cdorderdeclarationForCart(cart, head, footer, m_attributes, &orderID, &paymentNo, &declared);
    m_totalUploadFilesize = declared.isNull() ? m_core->totalFilesize() : -1;
    LMLogDebug("Total upload filesize: %d", m_totalUploadFilesize);
    if (!declared.isNull() || !text)
        return declarationFailed(*this, declared, error);
    m_orderID = orderID;
    m_paymentNo = paymentNo;
    m_txtData = *text;
    return orderID.toInt();
}

// ---- disc order text

void DODIProtocol::createOrderXMLForCDOrderWithCart(BRShoppingCart *cart, const QString &folder, const QVariant &order,
                                                    Error *error)
{
    if (!cart)
        return;
    if (m_orderImagesFailed) {
        fail(error, kFileNotWritten, m_core->orderImageFolder());
        return;
    }
    QByteArray data;
    if (!m_txtData.isEmpty())
        std::swap(data, m_txtData);
    else
        data = orderTXTWithCart(*cart, folder, order, error).toUtf8();
    const QString name = QStringLiteral("order.txt");
    if (!atomicfile::write(folder + u'/' + name, data))
        fail(error, kFileNotWritten, name);
}
