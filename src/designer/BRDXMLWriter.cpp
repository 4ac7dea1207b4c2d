/*
 * Turns an element tree into XML text. The public calls choose how empty children are treated,
 * then treeString sends photos through photoXmlTreeString and the rest straight to
 * elementXmlString, which comes back to treeString for each child it keeps. Writing also touches
 * the tree: parent links are set again and background photos are resized for good, so the elements
 * must not be in use on another thread meanwhile. The equal-background test is state shared
 * between calls, and a mutex guards it.
 */
#include "designer/BRDXMLWriter.h"

#include <QFileInfo>

#include <mutex>

#include "designer/BRDAttributeValue.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"

namespace {

const QString kPlainBackgroundName = QStringLiteral("White.bmp");
const QString kDataPrefix = QStringLiteral("{Data}");
const QString kTransferIdKey = QStringLiteral("CoverBackgroundColorTransferIdColorAttributeName");
const QString kCenterXKeyXMLWriter = QStringLiteral("client_h_center");
const QString kCenterYKeyXMLWriter = QStringLiteral("client_v_center");

std::mutex s_hookMutex;
BRDXMLWriter::EqualBackgroundTest s_equalBackgroundTest;

// The test is copied under the lock and called outside it, so it may take its time or set a new
// test without a deadlock. With no test set, a background is placed on its own parent alone.
bool hasEqualBackgroundSibling(const BRDElement &photo)
{
    BRDXMLWriter::EqualBackgroundTest test;
    {
        std::lock_guard lock(s_hookMutex);
        test = s_equalBackgroundTest;
    }
    return test ? test(photo) : false;
}

bool isZeroXMLWriter(QSizeF size)
{
    return size.width() == 0.0 && size.height() == 0.0;
}

// Label centres get six decimals, other floating-point values seven significant digits: 12.5 is
// written as 12.500000 for a label's client_h_center and as 12.5 elsewhere. The map is sorted by
// key, so equal attributes give equal text.
QString attributesText(const BRDElement &element)
{
    const bool isLabel = element.type() == BRDElement::LabelType;
    QString text;
    const QVariantMap attributes = element.attributes();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const bool sixDecimals = isLabel && (it.key() == kCenterXKeyXMLWriter || it.key() == kCenterYKeyXMLWriter);
        const QString value = sixDecimals ? QString::asprintf("%f", attributevalue::floatValue(it.value()))
                                          : BRDXMLWriter::attributeValueText(it.value());
        text += it.key() + QStringLiteral("=\"") + value + QStringLiteral("\" ");
    }
    return text;
}

bool isInsideApplication(const BRDPhotoElement &photo)
{
    const QString path = photo.imagePath();
    const QString resources = Bundle::main().resourcePath();
    // The added slash keeps a neighbouring folder out: with resources in /app/res, a path under
    // /app/res2 does not match.
    if (photo.isBindingImage() || (!resources.isEmpty() && path.startsWith(resources + QLatin1Char('/'))))
        return true;
    const QFileInfo info(path);
    return !info.completeBaseName().isEmpty()
        && !Bundle::main().pathForResource(info.completeBaseName(), info.suffix()).isEmpty();
}

} // namespace

void BRDXMLWriter::setEqualBackgroundTest(EqualBackgroundTest test)
{
    std::lock_guard lock(s_hookMutex);
    s_equalBackgroundTest = std::move(test);
}

// Each character is looked at once, so text that is already escaped would be escaped again,
// "&amp;" becoming "&amp;amp;". Pass plain text; BRDXMLReader::unescapeXML turns the result back.
QString BRDXMLWriter::escapeXML(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': result += QStringLiteral("&amp;"); break;
        case '<': result += QStringLiteral("&lt;"); break;
        case '>': result += QStringLiteral("&gt;"); break;
        case '"': result += QStringLiteral("&quot;"); break;
        case '\'': result += QStringLiteral("&apos;"); break;
        default: result += c;
        }
    }
    return result;
}

QString BRDXMLWriter::attributeValueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        // Seven significant digits hide the rounding noise of floats: 0.1f gives "0.1" and
        // 1234.56789 gives "1234.568". Larger values turn to exponents, 12345678 to
        // "1.234568e+07".
        return QString::number(value.toDouble(), 'g', 7);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

bool BRDXMLWriter::isPlainBackgroundPath(const QString &path)
{
    // Storage paths can hold backslashes, so both separators count. Without either, lastIndexOf
    // gives -1 and the whole text is compared.
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(separator + 1) == kPlainBackgroundName;
}

QString BRDXMLWriter::xmlTreeString(BRDElement &element, bool allChildren)
{
    return treeString(element, allChildren ? Children::All : Children::NonEmpty);
}

QString BRDXMLWriter::bookXmlTreeString(BRDElement &root)
{
    return treeString(root, Children::NonEmptyAndPlaceholders);
}

QString BRDXMLWriter::treeString(BRDElement &element, Children children)
{
    if (auto *photo = dynamic_cast<BRDPhotoElement *>(&element))
        return photoXmlTreeString(*photo, children);
    return elementXmlString(element, children, element.additionalInternalXMLContent());
}

QString BRDXMLWriter::elementXmlString(BRDElement &element, Children children, const QString &content)
{
    const bool allChildren = children == Children::All;
    // 1. and 2. Open the element with its attributes.
    QString text = QStringLiteral("<%1 %2>\n").arg(element.typeName(), attributesText(element));
    // 3. Write the element's content.
    text += content + QLatin1Char('\n');
    // 4. Write the children that belong in the file.
    for (const BRDElementPtr &child : element.children()) {
        // Application info and cut areas are written in every mode, empty or not. Empty pictures
        // and labels count as placeholders in a book file only.
        const bool alwaysWritten = child->type() == BRDElement::AppInfoType || child->type() == BRDElement::CutAreaType;
        const bool placeholder = child->type() == BRDElement::PictureType || child->type() == BRDElement::LabelType;
        const bool emptyPlaceholder =
            children == Children::NonEmptyAndPlaceholders && placeholder && child->isEmpty();
        if (!allChildren && !alwaysWritten && !emptyPlaceholder && child->isEmpty())
            continue;
        // Placing a background reads its parent and that parent's parent, so the links of the
        // containers have to lead to the elements being written. A photo keeps the parent it has.
        if (child->type() != BRDElement::PhotoType)
            child->setParent(&element);
        // A placeholder is written with all its children, as they may be empty themselves and
        // would be dropped otherwise.
        text += treeString(*child, emptyPlaceholder ? Children::All : children);
    }
    // 5. Close the element.
    text += QStringLiteral("</%1>\n").arg(element.typeName());
    return text;
}

QString BRDXMLWriter::photoXmlTreeString(BRDPhotoElement &photo, Children children)
{
    const bool allChildren = children == Children::All;
    const bool inBookFile = children == Children::NonEmptyAndPlaceholders;
    // 1. Leave out backgrounds that cannot be resolved.
    if ((isPlainBackgroundPath(photo.imagePath()) || isPlainBackgroundPath(photo.imagePathForStorage()))
        && photo.numberOfChildren() == 0) {
        LMLogError("we exclude what we dont have/cant/want to resolve: %@ -- %@", photo.imagePath(),
                   photo.imagePathForStorage());
        return {};
    }
    // 2. Write a frameless photo as the background.
    const BRDElement *parentElement = photo.parent();
    const bool inFrame = parentElement && parentElement->type() == BRDElement::PictureType;
    // This changes the photo for good, unlike step 3, which restores it. A photo of zero size
    // inside a picture is left alone unless it is marked as background.
    if ((!inFrame && isZeroXMLWriter(photo.size())) || photo.isBackgroundImage())
        placeBackgroundPhoto(photo);
    // 3. Only the lab's decoration effects place the photo themselves.
    const auto *frame = dynamic_cast<const BRDPictureElement *>(parentElement);
    const auto effect = frame && frame->countOfEffects() > 0
        ? std::dynamic_pointer_cast<BRServerSideDecoEffect>(frame->effects().constFirst())
        : nullptr;
    if (effect && !photo.isBackgroundImage() && !allChildren) {
        const QPointF oldCenter = photo.center();
        const QSizeF oldSize = photo.size();
        const double oldFactor = effect->scalingFactor();
        // The factor is 1 for this one calculation, so the current scaling does not enter the
        // rectangle, and is put back at once.
        effect->setScalingFactor(1.0);
        const BRRect rect = effect->photoRectForImageSize(frame->size());
        effect->setScalingFactor(oldFactor);
        photo.setCenter(rect.center());
        photo.setSize(rect.size());
        // Has to run while the effect's centre and size are set. The old ones return afterwards,
        // so the placement shows in the text alone.
        const QString text = elementXmlString(photo, children, photoFileElement(photo, inBookFile));
        photo.setCenter(oldCenter);
        photo.setSize(oldSize);
        return text;
    }
    // 4. Write the photo with its file node.
    return elementXmlString(photo, children, photoFileElement(photo, inBookFile));
}

// Covers the parent with the picture, centred. A background that passes the equal-background test
// is laid over twice the width, its centre on one side edge of the print: on a print 200 wide, tag
// 1 puts the centre at x 200 and tag 2 at x 0, both with a width of 400. A photo without a parent
// stays as it is.
void BRDXMLWriter::placeBackgroundPhoto(BRDPhotoElement &photo)
{
    const BRDElement *parentElement = photo.parent();
    if (!parentElement)
        return;
    double width = parentElement->size().width();
    const double height = parentElement->size().height();
    QPointF center(width / 2.0, height / 2.0);
    const BRDElement *page = parentElement->parent();
    if (parentElement->type() == BRDElement::PrintType && page && page->type() == BRDElement::PageType
        && hasEqualBackgroundSibling(photo)) {
        LMLogDebug("parent print element size, center: %@,%@",
                   QStringLiteral("{%1, %2}").arg(parentElement->size().width()).arg(parentElement->size().height()),
                   QStringLiteral("{%1, %2}").arg(parentElement->center().x()).arg(parentElement->center().y()));
        const int position = attributevalue::intValue(parentElement->attributeForKey(QStringLiteral("tag")));
        if (position == 1) {
            center = QPointF(width, parentElement->center().y());
        } else if (position == 2) {
            center = QPointF(0.0, parentElement->center().y());
        } else {
            LMLogException("could not determine page positioning for double page element. possible configuration "
                           "error!");
            center = parentElement->center();
        }
        width *= 2.0;
    }
    const QSizeF picture = photo.imageSize();
    if (picture.width() > 0.0 && picture.height() > 0.0) {
        // The larger factor covers the whole area and lets the rest overhang: a 1000 by 500
        // picture on 200 by 200 takes max(0.2, 0.4) = 0.4 and becomes 400 by 200.
        const double scale = std::max(width / picture.width(), height / picture.height());
        photo.setSize(picture * scale);
        photo.setCenter(center);
    }
    // Catches a photo without a size whose picture gives none either: it takes the parent's
    // rectangle, without the doubled width.
    if (isZeroXMLWriter(photo.size())) {
        photo.setSize(parentElement->size());
        photo.setCenter(QPointF(parentElement->size().width() / 2.0, parentElement->size().height() / 2.0));
    }
}

QString BRDXMLWriter::photoFileElement(const BRDPhotoElement &photo, bool withSource)
{
    if (photo.imagePath().isEmpty())
        return {};
    QString storage = photo.imagePathForStorage();
    if (!isInsideApplication(photo)) {
        if (storage.isEmpty())
            LMLogWarn("No storage path but file is not in bundle!? %@", photo.imagePath());
        // The chosen picture rides along in a book file only (never to a lab):
        // reopened, the book shows it again where it is still the same.
        const QString source = withSource ? photo.sourceImagePath() : QString();
        // A source equal to the shown path adds nothing and is left out. All values go in with a
        // single arg call, so a %1 within a file name is not taken for a place marker.
        if (!source.isEmpty() && source != photo.imagePath())
            return QStringLiteral("<file filename=\"%1\" originalFilename=\"%2\" sourceFilename=\"%3\" />")
                .arg(escapeXML(storage), escapeXML(photo.imagePath()), escapeXML(source));
        return QStringLiteral("<file filename=\"%1\" originalFilename=\"%2\" />")
            .arg(escapeXML(storage), escapeXML(photo.imagePath()));
    }
    if (storage.isEmpty()) {
        LMLogError("Could not create <file> tag, no imagestorage path found for image path %@", photo.imagePath());
        return {};
    }
    if (!storage.startsWith(kDataPrefix)) {
        // A relative path images/a.png becomes {Data}\images\a.png. The leading brace makes
        // BRDXMLReader choose this name over an original path. Storage paths that already carry
        // the prefix are kept as they are.
        storage = kDataPrefix + QLatin1Char('/') + LMFileFormats::makePathRelativeToBundle(storage);
        storage.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    const QString transferId = photo.userInfo().value(kTransferIdKey).toString();
    if (photo.isBindingImage() && !transferId.isEmpty())
        return QStringLiteral("<file filename=\"%1\" transferid=\"%2\" />").arg(escapeXML(storage), escapeXML(transferId));
    return QStringLiteral("<file filename=\"%1\" />").arg(escapeXML(storage));
}
