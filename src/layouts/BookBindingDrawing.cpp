// Placing, drawing and caching the binding pictures of one element.
#include "layouts/BookBindingImagesController.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "layouts/LMBindingImageView.h"
#include "platform/PropertyList.h"
#include "renderer/BRRenderer.h"

using namespace bookbinding;

QString bookBindingColourSuffix(const BRBook &book);

namespace {

// Reads one number from the entry's attributes by way of its text, so a value stored as a string
// and one stored as a number give the same result. The fallback is used when the key is missing,
// when the text does not parse, and when it parses to infinity or NaN, which would otherwise
// spread through the placement arithmetic.
double bookDrawingNumber(const LMBindingImageEntry &entry, const QString &key, double fallback)
{
    const QVariant value = entry.attributes.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

// Names made from keys and edition data keep to a safe alphabet.
QString bookDrawingSafeFileName(const QString &name)
{
    // Replaces UTF-16 units one for one, so the length stays the same: "cover.left/1" becomes
    // "cover.left_1". A letter outside ASCII becomes an underscore too, which is why
    // isLetterOrNumber alone would not do.
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'_' || c == u'-' ? c : QChar(u'_');
    return safe;
}

// Dumps go into the program's private folder: the old file goes, and the new
// one is created afresh, never through a link.
void bookDrawingWriteExclusively(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // O_EXCL makes the open fail if the name exists again after the unlink, and the mode gives
    // access to the owner alone. A failure is logged and the dump is dropped; the caller is not
    // told.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        LMLogError("diagnostic file %@ not written", path);
        return;
    }
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope. If QFile
    // does not take the descriptor, it still belongs to this function, hence the explicit close.
    QFile file;
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        file.write(bytes);
    else
        ::close(fd);
}

QColor bookDrawingMarkColour(int location)
{
    switch (location) {
    case LocationLeftAndRight:
        return Qt::magenta;
    case LocationLeft:
    case LocationRight:
        return Qt::blue;
    case LocationSpine:
        return Qt::yellow;
    case LocationLeftStable:
    case LocationRightStable:
        return Qt::cyan;
    default:
        return Qt::gray;
    }
}

// Bit 0 stands for location -1, because LM_locationNumberForXMLAttribute numbers locations as the
// index in kLocationNames less one. Location 0 therefore tests bit 1, mask 0x2. The range test
// comes first since shifting a 32-bit value by 32 or more, or by a negative count, is undefined.
// locationMaskFromCompanyKey sets the bits by the same numbering, so the two must change together.
bool bookDrawingMaskHas(quint32 mask, int location)
{
    const int bit = location + 1;
    return bit >= 0 && bit < 32 && (mask & (1u << bit));
}

} // namespace

// ---- Drawing operations of the views

bool BookBindingImagesController::drawBookBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                 const LMBindingImageView &view, const QRectF &rect,
                                                                 const QRectF &drawingRect,
                                                                 QPainter::CompositionMode operation, qreal fraction)
{
    // The four drawing operations differ in the ruleset they name and pass everything else through
    // unchanged, so a change in drawing behaviour belongs in drawBindingImagesFromRuleset.
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetBook, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawOverlayBookBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                        const LMBindingImageView &view,
                                                                        const QRectF &rect, const QRectF &drawingRect,
                                                                        QPainter::CompositionMode operation,
                                                                        qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetOverlayBook, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawInsideCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                        const LMBindingImageView &view,
                                                                        const QRectF &rect, const QRectF &drawingRect,
                                                                        QPainter::CompositionMode operation,
                                                                        qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetInsideCover, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawOverlayCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                         const LMBindingImageView &view,
                                                                         const QRectF &rect, const QRectF &drawingRect,
                                                                         QPainter::CompositionMode operation,
                                                                         qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetOverlayCover, element, view, rect, drawingRect,
                                        operation, fraction);
}

// ---- Entries

void BookBindingImagesController::realDrawBindingImages(QPainter &painter, const LMBindingImageList &images,
                                                        const QString &ruleset, const BRDElement *element,
                                                        const LMBindingImageView &view, const QRectF &rect,
                                                        QPainter::CompositionMode operation, qreal fraction)
{
    // Placement of the whole list is finished before the first picture is painted. Pictures are
    // painted in list order, so a later entry lands on top of an earlier one.
    for (const BookBindingPlacedPicture &picture :
         placedBindingImages(images, ruleset, element, view, rect, operation, fraction))
        paintPlacedPicture(painter, picture);
}

// Turns entries into pictures with a final target rectangle, without painting. An entry that
// cannot be filled in or placed is skipped, so the result may be shorter than the input, or empty.
QList<BookBindingPlacedPicture> BookBindingImagesController::placedBindingImages(
    const LMBindingImageList &images, const QString &ruleset, const BRDElement *element, const LMBindingImageView &view,
    const QRectF &rect, QPainter::CompositionMode operation, qreal fraction)
{
    // A double print element of the inner pages holds both pages, while the book ruleset supplies
    // one picture per page. Each picture then gets half the rectangle: with x 0 and width 400, an
    // id ending in "right" gets 200 to 400 and any other id 0 to 200.
    const bool splitsSpread = ruleset == kLMBookBindingRulesetBook && element
        && dynamic_cast<const BRDPrintElement *>(element) && pagelookups::deepPagePosition(*element) == kPositionDouble
        && pagelookups::deepPageKey(*element) != kLMPageKeyCover;
    QList<BookBindingPlacedPicture> pictures;
    for (const LMBindingImageEntryPtr &entry : images) {
        QRectF q = rect;
        if (splitsSpread) {
            q.setWidth(rect.width() / 2);
            if (entry->imageId.endsWith(QLatin1String("right")))
                q.moveLeft(rect.x() + rect.width() / 2);
        }
        bindingImageDrawingInfo info;
        if (!fillBindingImageDrawingInfo(info, entry, q, element, view, false, operation, fraction)
            || !placeBindingImage(info, view))
            continue;
        // Has to follow placeBindingImage, which replaces the page rectangle in info with the
        // target rectangle that is copied and logged here.
        pictures.append(placedPictureFromInfo(info));
        logBindingImageData(info, QStringLiteral("drawScaledWithData"));
    }
    return pictures;
}

// The entry's own width wins; without one, the larger of min_width and the width passed in counts.
// The sum is converted to pixels and then scaled: no own width, 10 passed in, 2 pixels per mm and
// scale 1 give 20. It reads size, minWidth, pixelsPerMM, location, naturalWidth and scale from
// info, so those must be set before the call.
double BookBindingImagesController::scaledWidthInPxForWidth(double width, const bindingImageDrawingInfo &info)
{
    double result = info.size.width() != 0.0 ? info.size.width() : std::max(info.minWidth, width);
    result *= info.pixelsPerMM;
    switch (info.location) {
    case LocationSpine:
    case LocationFrontCoverSpineSide:
    case LocationBackCoverSpineSide:
    case LocationFrontCoverBorderSide:
    case LocationBackCoverBorderSide:
        // Zero here means that neither the entry nor the caller gave a width. The spine and the
        // cover sides then take the width that keeps the picture's proportions at page height; for
        // other locations zero stands.
        if (result == 0.0)
            result = info.naturalWidth;
        break;
    default:
        break;
    }
    return result * info.scale.x();
}

// Fills info in steps that build on one another, so their order matters: the flags and the image
// size come first, then the page, then the scale, then the pixel widths. On false, info is left
// partly filled and must not be placed or painted.
bool BookBindingImagesController::fillBindingImageDrawingInfo(bindingImageDrawingInfo &info,
                                                              const LMBindingImageEntryPtr &imageData,
                                                              const QRectF &rendererRect, const BRDElement *element,
                                                              const LMBindingImageView &view, bool respectCutAreas,
                                                              QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(respectCutAreas)
    // The shared entry is read as it stands now: another thread may mirror
    // it or store its own virtual picture meanwhile.
    LMBindingImageEntry entry;
    {
        std::lock_guard lock(m_drawingMutex);
        entry = *imageData;
    }
    // 1. A renderer that draws previews leaves virtual images out.
    info = bindingImageDrawingInfo();
    // The view may have no renderer, hence the null tests. Loaded pictures are still drawn in a
    // preview.
    const BRRenderer *renderer = view.bindingRenderer();
    if (entry.isVirtual && renderer && renderer->drawsPreview())
        return false;
    // 2. Note what is being drawn.
    info.view = &view;
    info.element = element;
    info.renderer = renderer;
    info.largePreview = renderer && renderer->drawsLargePreview();
    info.book = view.bindingBook();
    info.rendererRect = rendererRect;
    info.operation = operation;
    // An opacity attribute replaces the fraction passed in; the two are not multiplied. With
    // fraction 0.5 and opacity "0.8" the picture gets 0.8.
    info.opacity = bookDrawingNumber(entry, QStringLiteral("opacity"), fraction);
    info.shadow = bookDrawingNumber(entry, QStringLiteral("shadow"), 0.0) != 0.0;
    info.shadowOffset = QSizeF(bookDrawingNumber(entry, QStringLiteral("shadow_x"), 2.0),
                               bookDrawingNumber(entry, QStringLiteral("shadow_y"), -2.0));
    info.shadowBlur = bookDrawingNumber(entry, QStringLiteral("shadow_blur"), 4.0);
    info.shadowOpacity = bookDrawingNumber(entry, QStringLiteral("shadow_opacity"), 1.0 / 3.0);
    if (info.book) {
        info.bookDefinition = info.book->photoBookDefinitionElement().get();
        if (info.bookDefinition) {
            info.frontCutArea = info.bookDefinition->cutAreaElementForType(1);
            info.backCutArea = info.bookDefinition->cutAreaElementForType(2);
        }
    }
    info.imageData = imageData;
    // The match is case-sensitive and looks anywhere in the id. "inner.leftOverlay" counts as
    // left, while "cover.contentLeft" counts as neither left nor right.
    info.left = entry.imageId.contains(QLatin1String("left"));
    info.right = entry.imageId.contains(QLatin1String("right"));
    info.coverImage = entry.imageId.startsWith(kLMPageKeyCover);
    // 3. and 4. A virtual picture is rendered from the cover, the slowest
    // step of all: it is made where the composition is painted, which for a
    // screen view is a worker.
    if (entry.isVirtual) {
        // The maker reports the image size at once, because the placement below needs the
        // proportions long before the pixels exist. It receives info as filled so far: location,
        // scale and page size are not set yet.
        const std::function<QImage()> make = virtualImageMakerForEntry(entry, info, &info.imageSize);
        if (!make)
            return false;
        // The shared pointer keeps the entry alive until the picture is made. The controller is
        // captured as a plain pointer and must outlive the call, which is why its destructor ends
        // the composition queue before anything else.
        info.makeImage = [this, make, imageData] {
            const QImage made = make();
            if (made.isNull())
                return made;
            std::lock_guard lock(m_drawingMutex);
            imageData->image = made;
            return correctlyMirroredImageFromImageData(imageData);
        };
    } else {
        // Mirroring keeps the picture's size, so the size read from the result also holds for the
        // stored picture.
        info.image = correctlyMirroredImageFromImageData(imageData);
        info.imageSize = info.image.size();
        if (info.image.isNull())
            return false;
    }
    // The height divides further down when the natural width is worked out.
    if (info.imageSize.height() <= 0)
        return false;
    // 5. Read the image's place and size.
    info.location = entry.location;
    info.minWidth = bookDrawingNumber(entry, QStringLiteral("min_width"), 0.0);
    info.size = QSizeF(bookDrawingNumber(entry, QStringLiteral("width"), 0.0),
                       bookDrawingNumber(entry, QStringLiteral("height"), 0.0));
    info.scale = QPointF(bookDrawingNumber(entry, QStringLiteral("scale_x"), 1.0),
                         bookDrawingNumber(entry, QStringLiteral("scale_y"), 1.0));
    info.sourceRect = QRectF(QPointF(0, 0), QSizeF(info.imageSize));
    // 6. Work out the page the image goes with.
    if (info.coverImage || !info.book) {
        // A cover picture, or a picture drawn without a book, is measured against the element
        // itself. A null element leaves an empty size, which the width test below rejects.
        info.pageSize = element ? element->size() : QSizeF();
        info.onCover = element && pagelookups::deepPageKey(*element) == kLMPageKeyCover;
    } else {
        // An inner picture is measured against the book's default inner page, whatever the
        // element's own size. Ids marked left use the left print element and all others the right
        // one; if that is missing, the element's size steps in.
        const BRDPageElementPtr inner = info.book->defaultInnerPage();
        const BRDPrintElementPtr side = inner ? (info.left ? inner->leftPrintElement() : inner->rightPrintElement())
                                              : nullptr;
        if (side) {
            info.pageSize = side->size();
            const auto *parent = dynamic_cast<const BRDPageElement *>(side->parent());
            info.onCover = parent && parent->isCover();
        } else {
            info.pageSize = element ? element->size() : QSizeF();
        }
    }
    info.netPageSize = info.pageSize;
    // The page width is the divisor for pixelsPerMM, so zero must not get past this point.
    if (info.pageSize.width() <= 0)
        return false;
    // 7. Work out the image's width and left edge.
    const double w = std::max(rendererRect.width(), info.minWidth);
    // When min_width is larger than the rectangle, the surplus goes to a side that depends on the
    // picture. For x 100, width 200 and min_width 240, a cover picture is centred at 80, a left
    // picture keeps its right edge and starts at 60, and others start at 100 and grow to the
    // right.
    double x = rendererRect.x();
    if (info.coverImage)
        x += (rendererRect.width() - w) / 2;
    else if (info.left)
        x += rendererRect.width() - w;
    info.pageRect = QRectF(x, rendererRect.y(), w, rendererRect.height());
    // The scale for every measure given in page units: a rectangle 400 pixels wide for a page 200
    // wide gives 2. It uses the widened w, so offsets and strips grow along with min_width.
    info.pixelsPerMM = w / info.netPageSize.width();
    // 8. Apply the offset and the natural width.
    info.offset = QPointF(bookDrawingNumber(entry, QStringLiteral("offset_x"), 0.0) * info.pixelsPerMM,
                          bookDrawingNumber(entry, QStringLiteral("offset_y"), 0.0) * info.pixelsPerMM);
    // The width at which the picture keeps its proportions when stretched to page height. A
    // picture of 100 by 400 on a page rectangle 800 high gives 200 at scale_y 1.
    info.naturalWidth = double(info.imageSize.width()) / info.imageSize.height() * info.pageRect.height() * info.scale.y();
    if (info.bookDefinition) {
        bool ok = false;
        const double spine = info.bookDefinition->attributeForKey(QStringLiteral("spine_width")).toString().toDouble(&ok);
        // Text that does not parse, a non-finite number and a negative one all count as no spine.
        info.spineWidth = ok && std::isfinite(spine) && spine > 0 ? spine : 0.0;
    }
    // Must come before halfWidth, which takes the spine off a cover's width.
    info.spinePixels = scaledWidthInPxForWidth(info.spineWidth, info);
    // Passing 0 leaves the choice to the entry's width, then min_width, then the natural width for
    // the cover sides. This value and the next are equal; placeBindingImage reads the one that
    // suits the location.
    info.spineSidePixels = scaledWidthInPxForWidth(0.0, info);
    info.borderSidePixels = scaledWidthInPxForWidth(0.0, info);
    // A cover's halves lie on either side of the spine, while inner pages meet in the middle. A
    // page rectangle of 420 pixels with a spine of 20 gives 200 for a cover picture and 210 for an
    // inner one.
    info.halfWidth = info.coverImage ? (info.pageRect.width() - info.spinePixels) / 2 : info.pageRect.width() / 2;
    info.scaledHalfWidth = info.halfWidth * info.scale.x();
    return true;
}

// Expects an info that fillBindingImageDrawingInfo has accepted, and places it in the course of
// drawing. Calling it again with the same info would scale and shift the already placed rectangle
// once more.
void BookBindingImagesController::drawScaledWithData(QPainter &painter, bindingImageDrawingInfo &info,
                                                     const QRectF &rendererRect, const BRDElement *element,
                                                     const LMBindingImageView &view, bool respectCutAreas,
                                                     QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(element) Q_UNUSED(respectCutAreas) Q_UNUSED(operation) Q_UNUSED(fraction)
    if (!placeBindingImage(info, view))
        return;
    BookBindingPlacedPicture picture = placedPictureFromInfo(info);
    // The diagnostics follow the picture, as their own step.
    picture.marked = false;
    // The mark flag was cleared above because debugBindingImageData draws the mark itself; leaving
    // it set would ask for the mark twice.
    paintPlacedPicture(painter, picture);
    debugBindingImageData(painter, info, rendererRect, QStringLiteral("drawScaledWithData"));
}

// Replaces info.pageRect, the page's rectangle on entry, with the picture's target rectangle, so
// it may run once per filled info. False means that the view does not show this location, and
// pageRect is then unchanged.
bool BookBindingImagesController::placeBindingImage(bindingImageDrawingInfo &info, const LMBindingImageView &view) const
{
    const QRectF p = info.pageRect;
    const double h = info.halfWidth;
    const double hs = info.scaledHalfWidth;
    const double sp = info.spinePixels;
    const double ss = info.spineSidePixels;
    const double bs = info.borderSidePixels;
    const double m = info.pixelsPerMM;
    double x = p.x();
    double width = p.width();
    switch (info.location) {
    // Scaling is about the page's centre: width 400 at scale 1.5 gives 600, starting 100 to the
    // left of the page.
    case LocationLeftAndRight: {
        width = p.width() * info.scale.x();
        x = p.x() + p.width() / 2 - width / 2;
        const QString id = info.imageData->imageId;
        // On a double element, a left or right picture takes its own half of the scaled width: for
        // 400, "inner.leftOverlay" gets 0 to 200 and "inner.rightOverlay" 200 to 400. "inner.left"
        // and "inner.right" are excluded because placedBindingImages has already handed them half
        // the rectangle; halving again would leave a quarter.
        const bool doubleSided = info.element && pagelookups::deepPagePosition(*info.element) == kPositionDouble;
        if (doubleSided && id != QLatin1String("inner.left") && id != QLatin1String("inner.right")) {
            if (info.left)
                width /= 2;
            if (info.right) {
                width /= 2;
                x += width;
            }
        }
        break;
    }
    // The edge towards the middle stays put and scaling moves the outer edge. With a half width of
    // 200 and scale 0.5, the picture covers 100 to 200.
    case LocationLeft:
        x = p.x() + h - hs;
        width = hs;
        break;
    // For a cover picture the right half starts beyond the spine. On 420 pixels with a spine of 20
    // at scale 1, left covers 0 to 200, the spine 200 to 220 and right 220 to 420.
    case LocationRight:
        x = p.x() + h + (info.coverImage ? sp : 0.0);
        width = hs;
        break;
    case LocationSpine:
        x = p.x() + (p.width() - sp) / 2;
        width = sp;
        break;
    // The stable strip lies outside the page and ends at its left edge. Its width is fixed in page
    // units, so scale_x does not touch it.
    case LocationLeftStable:
        x = p.x() - kStableWidth * m;
        width = kStableWidth * m;
        break;
    case LocationRightStable:
        x = p.x() + 2 * h;
        width = kStableWidth * m;
        break;
    case LocationFrontCoverSpineSide:
    case LocationBackCoverSpineSide:
        // Only the full-screen preview's cover parts show these.
        if (view.viewType() != QLatin1String("BookPreview") || view.previewPageType() == 2)
            return false;
        // These strips adjoin the spine, the front one on its right and the back one on its left.
        // With a page of 420, a spine of 20 and strips of 15, the front covers 220 to 235 and the
        // back 185 to 200.
        x = info.location == LocationFrontCoverSpineSide ? p.x() + p.width() / 2 + sp / 2
                                                          : p.x() + p.width() / 2 - sp / 2 - ss;
        width = ss;
        break;
    // The border strips lie flush with the outer edges, the front cover's at the right and the
    // back cover's at the left.
    case LocationFrontCoverBorderSide:
        x = p.x() + p.width() - bs;
        width = bs;
        break;
    case LocationBackCoverBorderSide:
        x = p.x();
        width = bs;
        break;
    default:
        break;
    }
    // Height scales about the page's vertical middle: 100 at scale_y 1.2 becomes 120 and starts 10
    // above the page. The offset is added last, so scaling does not change it.
    const double height = p.height() * info.scale.y();
    const double y = p.y() + (1 - info.scale.y()) * p.height() / 2;
    info.pageRect = QRectF(x, y, width, height).translated(info.offset);
    return true;
}

// Copies what painting needs, so the picture holds no pointer to the view or the element and can
// be painted after they are done with. A loaded entry arrives with image set, a virtual one with
// makeImage.
BookBindingPlacedPicture BookBindingImagesController::placedPictureFromInfo(const bindingImageDrawingInfo &info) const
{
    BookBindingPlacedPicture picture;
    picture.image = info.image;
    picture.makeImage = info.makeImage;
    picture.target = info.pageRect;
    picture.source = info.sourceRect;
    picture.operation = info.operation;
    picture.opacity = info.opacity;
    picture.shadow = info.shadow;
    picture.shadowOffset = info.shadowOffset;
    picture.shadowBlur = info.shadowBlur;
    picture.shadowOpacity = info.shadowOpacity;
    picture.pixelsPerMM = info.pixelsPerMM;
    // The debug masks are applied at placement. A hidden picture stays in the list with its flag
    // set rather than being dropped here.
    picture.hidden = bookDrawingMaskHas(bookBindingHideMask, info.location);
    picture.marked = bookDrawingMaskHas(bookBindingMarkMask, info.location);
    picture.markColour = bookDrawingMarkColour(info.location);
    picture.coverImage = info.coverImage;
    return picture;
}

void BookBindingImagesController::debugBindingImageData(QPainter &painter, const bindingImageDrawingInfo &info,
                                                        const QRectF &rendererRect, const QString &caller)
{
    Q_UNUSED(rendererRect)
    if (bookDrawingMaskHas(bookBindingMarkMask, info.location))
        markPlacedPicture(painter, info.pageRect, bookDrawingMarkColour(info.location), info.coverImage);
    logBindingImageData(info, caller);
}

// Leaves before any text is built unless the location's bit is set in the log mask.
void BookBindingImagesController::logBindingImageData(const bindingImageDrawingInfo &info, const QString &caller) const
{
    if (!bookDrawingMaskHas(bookBindingLogMask, info.location))
        return;
    const bool mark = bookDrawingMaskHas(bookBindingMarkMask, info.location);
    QString name;
    {
        // The name is read under the lock because another thread may be mirroring this shared
        // entry and removing an attribute from it.
        std::lock_guard lock(m_drawingMutex);
        name = info.imageData->name();
    }
    const QString rect = QStringLiteral("{{%1, %2}, {%3, %4}}")
                             .arg(info.pageRect.x())
                             .arg(info.pageRect.y())
                             .arg(info.pageRect.width())
                             .arg(info.pageRect.height());
    LMLogDebug("binding image %@ = %@ @ loc %d rect: %@ (%@%@) %@ for: %@", info.imageData->imageId, name,
               info.location, rect,
               mark ? bookDrawingMarkColour(info.location).name() : QStringLiteral("no mark"),
               bookDrawingMaskHas(bookBindingHideMask, info.location) ? QStringLiteral(", hidden") : QString(),
               info.location == LocationSpine ? QStringLiteral("spineWidth: %1").arg(info.spineWidth, 0, 'f', 2)
                                              : QString(),
               caller);
}

// ---- Mirroring

std::optional<QTransform> BookBindingImagesController::LM_transformForImage(const QImage &image,
                                                                           const LMBindingImageEntry &data)
{
    // The flip alone would move the picture to negative coordinates, off the canvas; the
    // translation brings it back. For "v" and height 100, y 30 goes to 70. An empty result tells
    // the caller that nothing needs flipping.
    QTransform transform;
    if (data.mirror == QLatin1String("v"))
        return transform.translate(0, image.height()).scale(1, -1);
    if (data.mirror == QLatin1String("h"))
        return transform.translate(image.width(), 0).scale(-1, 1);
    return std::nullopt;
}

// Flips the stored picture at most once and keeps the result in the shared entry, so later calls
// return it directly. The lock covers test, flip and store together; otherwise two threads could
// both see the mirror mark and work on the same entry. A null picture is returned as it is, with
// its mark kept.
QImage BookBindingImagesController::correctlyMirroredImageFromImageData(const LMBindingImageEntryPtr &imageData)
{
    std::lock_guard lock(m_drawingMutex);
    const std::optional<QTransform> transform = LM_transformForImage(imageData->image, *imageData);
    if (!transform || imageData->image.isNull())
        return imageData->image;
    QImage mirrored(imageData->image.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the picture is blended over them, so its transparent
    // parts would show rubbish without this.
    mirrored.fill(Qt::transparent);
    {
        QPainter painter(&mirrored);
        painter.setTransform(*transform);
        painter.drawImage(0, 0, imageData->image);
    }
    ++m_mirrorCount;
    imageData->image = mirrored;
    // The mark has to go from the field and from the attributes; if the field kept it, the next
    // call would flip the picture back.
    imageData->mirror.clear();
    imageData->attributes.remove(kEntryMirror);
    return mirrored;
}

// ---- Diagnostics

void BookBindingImagesController::dumpRulesets() const
{
    QVariantMap rulesets;
    // The rules are already variant maps and lists, so they go to the property list without
    // conversion.
    for (auto it = m_rulesets.begin(); it != m_rulesets.end(); ++it)
        rulesets.insert(it.key(), it.value());
    const QByteArray xml = PropertyList::toXml(rulesets);
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty())
        return;
    bookDrawingWriteExclusively(folder + QStringLiteral("/BookBindingImagesRulesets.plist"), xml);
}

void BookBindingImagesController::dumpImage(const QImage &image, const QString &name) const
{
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty() || image.isNull())
        return;
    // The picture is encoded in memory first. If encoding fails, for instance because the TIFF
    // image plugin is absent, the function returns before the previous dump is removed.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1);
        if (!writer.write(image)) {
            LMLogError("binding image dump %@ not encoded: %@", name, writer.errorString());
            return;
        }
    }
    bookDrawingWriteExclusively(folder + u'/' + bookDrawingSafeFileName(name), bytes);
}
