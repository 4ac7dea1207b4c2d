/*
 * Holds one photo inside a frame element: its picture path, its size and centre relative to the
 * frame, and the previews used to draw it. Setting a path resolves it to a file, drops the old
 * previews and, on a reset, clears the placement. Fitting then scales the picture to cover the
 * frame, adjusted for the frame's effects and zoom. Drawing code asks for a preview of the size it
 * needs and may get a smaller one while a load is pending. m_imageBoundsRect, the area the photo
 * has to cover, links fitting, moving, cropping and effects, so it has to be current before any of
 * them uses it.
 */
#include "designer/BRDPhotoElement.h"

#include <QDataStream>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "designer/BRDPictureElement.h"
#include "designer/BREffect.h"
#include "designer/KeyedArchiveCoder.h"
#include "helpers/ErrorObserver.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/ImageSizeExtensions.h"
#include "platform/MainThread.h"

namespace {

const QString kTagKeyPhotoElement = QStringLiteral("tag");
const QString kWhiteBackgroundName = QStringLiteral("White.bmp");
const QString kErrorDomainPhotoElement = QStringLiteral("Lumaro");
constexpr int kSavedBackgroundNotFoundCode = 5133;
constexpr int kCorruptedResourceExitStatus = -23;

// Guards both hooks below, since paths are also resolved on worker threads.
std::mutex s_hooksMutex;
BRDPhotoElement::BackgroundReplacement s_backgroundReplacement;
BRDPhotoElement::Termination s_termination;

// True only when both sides are zero; a size of 0 by 50 does not count as zero.
bool isZero(QSizeF size)
{
    return size.width() == 0.0 && size.height() == 0.0;
}

QString describeSizePhotoElement(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

QString describePointPhotoElement(QPointF point)
{
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

// Returns a copy, so the caller runs the hook after the lock is released and the hook may itself
// call setBackgroundReplacement() without a deadlock.
BRDPhotoElement::BackgroundReplacement backgroundReplacement()
{
    std::lock_guard lock(s_hooksMutex);
    return s_backgroundReplacement;
}

void terminate(int status)
{
    BRDPhotoElement::Termination termination;
    {
        // The inner scope ends the lock before the hook runs, as the hook may not return or may
        // set a new one.
        std::lock_guard lock(s_hooksMutex);
        termination = s_termination;
    }
    if (termination)
        termination(status);
    else
        platform::quitApplication(status);
}

} // namespace

BRDPhotoElement::BRDPhotoElement()
{
    setType(PhotoType);
    setRotatable(false);
}

BRDPhotoElementPtr BRDPhotoElement::create()
{
    return BRDPhotoElementPtr(new BRDPhotoElement());
}

void BRDPhotoElement::setBackgroundReplacement(BackgroundReplacement replacement)
{
    std::lock_guard lock(s_hooksMutex);
    s_backgroundReplacement = std::move(replacement);
}

void BRDPhotoElement::setTermination(Termination termination)
{
    std::lock_guard lock(s_hooksMutex);
    s_termination = std::move(termination);
}

BRDElementPtr BRDPhotoElement::copy() const
{
    BRDPhotoElementPtr result = create();
    copyPhotoInto(*result);
    return result;
}

// The order matters: readAttributes() may set values from the attributes, so centre, size and type
// are written after it and win. Previews are not copied; the copy chooses its own when it is
// drawn.
void BRDPhotoElement::copyPhotoInto(BRDPhotoElement &target) const
{
    target.setAttributes(attributes());
    target.readAttributes();
    target.setCenter(center());
    target.setSize(size());
    target.BRDElement::setParent(nullptr);
    target.setType(type());
    target.m_isBackgroundImage = m_isBackgroundImage;
    // The flag before the path: a binding image's picture is found as the
    // original found it, with no background of the inventory in its place.
    target.m_isBindingImage = m_isBindingImage;
    // Without a reset, the centre and size copied above stay as they are.
    target.setImagePath(m_imagePath, false);
    target.m_displayImageSize = m_displayImageSize;
    target.setPhotoZoom(1.0f);
    // Set after setImagePath(), which may write this field itself when it resolves a path.
    target.m_imagePathForStorage = m_imagePathForStorage;
    target.m_sourceImagePath = m_sourceImagePath;
    target.m_sourceForPath = m_sourceForPath;
    target.m_userInfo = m_userInfo;
}

// ---- Picture path

void BRDPhotoElement::setImagePath(const QString &path, bool reset)
{
    // 1. and 2. Keep the path; a tag starting with '$' marks a binding picture.
    m_imagePath = path;
    // The flag is set here but not cleared by a later path. It has to be known before step 3,
    // which picks the resolver by it.
    if (attributeForKey(kTagKeyPhotoElement).toString().startsWith(QLatin1Char('$')) && !m_isBindingImage)
        m_isBindingImage = true;
    // 3. Resolve a bare file name in the resources.
    if (!path.isEmpty()) {
        // Three forms of path are told apart. A bare name such as "a.b.jpg" is looked up as base
        // "a.b" with suffix "jpg" and stays as given when the resources lack it. A path starting
        // with '{' goes to a resolver. A path starting with '/' is used unchanged and leaves
        // m_imagePathForStorage alone.
        if (!path.startsWith(QLatin1Char('{')) && !path.startsWith(QLatin1Char('/'))) {
            const QFileInfo info(path);
            const QString resource = Bundle::main().pathForResource(info.completeBaseName(), info.suffix());
            if (!resource.isEmpty()) {
                m_imagePathForStorage = path;
                m_imagePath = resource;
            }
        } else if (path.startsWith(QLatin1Char('{'))) {
            // The stored form is kept before resolving, because resolveStoredPath() may overwrite
            // it with the path of a replacement.
            m_imagePathForStorage = path;
            m_imagePath = m_isBindingImage ? resolveBindingPath(path) : resolveStoredPath(path);
        }
    }
    // 4. Drop the previews of the old picture.
    dropPreviews();
    // 5. A new picture marks the element edited.
    if (reset && !m_isBackgroundImage) {
        LMLogDebug("setEdited %@ = %@", typeName(), isEdited() ? "Yes" : "No");
        // Setting an empty path with a reset therefore marks the element as not edited, unlike
        // clearContent().
        setEdited(!path.isEmpty());
    }
    // 6. Fit the new picture to its frame.
    if (!reset)
        return;
    if (!m_isBackgroundImage) {
        BRDElement *frame = frameElement();
        if (frame)
            frame->setPhotoZoom(1.0f);
        // A zero size makes the next fitInParent() centre the picture, since its old size is then
        // below the bounds of any frame with an area.
        setSize(QSizeF(0.0, 0.0));
        setCenter(QPointF(0.0, 0.0));
        // The bounds are set before snapping, so that they match the frame even when
        // snapParentRect() is not called.
        m_imageBoundsRect = frame ? QRectF(QPointF(0.0, 0.0), frame->size()) : QRectF();
        if (snapsToImageRect())
            snapParentRect();
    }
    updateImageSizeForEffects();
}

// Tries the stored file first, then a replacement named by the hook. When both fail, an error is
// collected and a null path returned, so the photo shows no picture, while m_imagePathForStorage
// still holds the stored path that setImagePath() put there.
QString BRDPhotoElement::resolveStoredPath(const QString &storedPath)
{
    const QString resolved = LMFileFormats::pathForImageWithPath(storedPath);
    if (QFileInfo::exists(resolved)) {
        checkResourceDigest(resolved);
        return resolved;
    }
    // The white background may lack a file: its path is returned without a replacement or an
    // error, and validImagePath() accepts it in the same way.
    if (QFileInfo(resolved).fileName() == kWhiteBackgroundName)
        return resolved;
    const BackgroundReplacement replacement = backgroundReplacement();
    // The hook gets the resolved path, not the stored one; an empty answer means there is no
    // replacement.
    const QString replacementName = replacement ? replacement(resolved) : QString();
    if (!replacementName.isEmpty()) {
        const QString replacementPath = LMFileFormats::pathForImageWithPath(replacementName);
        if (QFileInfo::exists(replacementPath)) {
            // From here on the archive names the replacement, so the next load finds it directly.
            m_imagePathForStorage = replacementPath;
            checkResourceDigest(replacementPath);
            return replacementPath;
        }
    }
    ErrorObserver::sharedObserver()->addError(
        Error::withTexts(kErrorDomainPhotoElement, kSavedBackgroundNotFoundCode,
                         LMConfiguration::shared()->localizedString(QStringLiteral("savedBackgroundNotFound")),
                         LMLocalizedString(QStringLiteral("checkPhotobook"), QStringLiteral("Photobook"))));
    return {};
}

// A cover colour's picture is drawn wherever the cover is drawn without its
// binding (the editing form, the cover preview, the inside of the board), so
// it needs its file as much as any background. It is no background of the
// inventory: nothing replaces it and no error is collected when it is
// missing; the drawing leaves it out.
QString BRDPhotoElement::resolveBindingPath(const QString &storedPath) const
{
    const QString resolved = LMFileFormats::pathForImageWithPath(storedPath);
    if (QFileInfo::exists(resolved))
        checkResourceDigest(resolved);
    return resolved;
}

// A matching digest returns without any effect. On a mismatch an installed termination hook is
// called in place of quitting the application, and if it returns, the caller carries on with the
// same path.
void BRDPhotoElement::checkResourceDigest(const QString &path) const
{
    if (cryptography::fileHasValidMD5Sum(path))
        return;
    LMLogError("md5 mismatch in file %@", path);
    // Books load on worker threads; the alert and the end of the program
    // belong to the main thread, and the finder waits for them there.
    platform::runOnMainThread(
        [] {
            LMRunAlertPanel(QStringLiteral("The application can not start."),
                            QStringLiteral("One or more resource files have been corrupted. Please try to "
                                           "reinstall the application to ensure proper operation."),
                            QStringLiteral("Ok"));
            terminate(kCorruptedResourceExitStatus);
        },
        true);
}

bool BRDPhotoElement::validImagePath() const
{
    if (m_imagePath.isEmpty() || QFileInfo(m_imagePath).fileName() == kWhiteBackgroundName || m_isBindingImage)
        return true;
    if (m_imagePath.size() >= 6 && m_imagePath.left(6).compare(QLatin1String("ica://"), Qt::CaseInsensitive) == 0)
        return true;
    return QFileInfo::exists(m_imagePath);
}

void BRDPhotoElement::clearContent()
{
    // A background keeps its picture, and an already empty photo is not marked as edited.
    if (m_isBackgroundImage || m_imagePath.isEmpty())
        return;
    m_imagePath.clear();
    dropPreviews();
    setEdited(true);
    if (BRDElement *frame = frameElement())
        frame->setPhotoZoom(1.0f);
    setSize(QSizeF(0.0, 0.0));
    setCenter(QPointF(0.0, 0.0));
}

// ---- Values

void BRDPhotoElement::setDisplayImageSize(QSizeF size)
{
    if (size != m_displayImageSize)
        m_displayImageSize = size;
}

void BRDPhotoElement::rotate90DegreesClockwise()
{
    // The angle stays in 0 to 270: a turn from 270 gives 360 % 360 = 0.
    m_rotationDegreesCW = (m_rotationDegreesCW + 90) % 360;
    setEdited(true);
}

// Asks the cheapest source first: the known display size, the cached preview, the pool's stored
// data, and last the file itself. A preview may have fewer pixels than its file, so the result is
// dependable as a ratio but not as the file's pixel count.
QSizeF BRDPhotoElement::imageSize() const
{
    if (!isZero(m_displayImageSize))
        return m_displayImageSize;
    if (!m_image.isNull())
        return QSizeF(m_image.size());
    if (m_imagePath.isEmpty())
        return QSizeF(0.0, 0.0);
    // A pasted or dropped picture's size was read by the worker that
    // checked it: the main thread, filling a frame, need not open the file.
    if (const std::shared_ptr<BRImage> pooled = BRImagePool::pool()->pooledImageForPath(m_imagePath))
        if (const std::optional<BRImageData> known = pooled->knownImageData(); known && !known->pixelSize.isEmpty())
            return known->pixelSize;
    const QSize pixels = imagesize::pixelSizeOfFile(m_imagePath);
    // A file whose size cannot be read gives zero, which callers treat as unknown.
    return pixels.isValid() ? QSizeF(pixels) : QSizeF(0.0, 0.0);
}

// The smallest size with the picture's ratio that still covers the frame. For a 400 by 200 picture
// in a 100 by 100 frame the factors are 0.25 and 0.5; the larger one gives 200 by 100. Without a
// frame or a known size the result is zero, and fitInParent() then gives up.
QSizeF BRDPhotoElement::optimalSize() const
{
    const BRDElement *frame = frameElement();
    const QSizeF s = isZero(m_displayImageSize) && !m_image.isNull() ? QSizeF(m_image.size()) : m_displayImageSize;
    if (!frame || s.width() <= 0.0 || s.height() <= 0.0)
        return QSizeF(0.0, 0.0);
    const QSizeF p = frame->size();
    return s * std::max(p.width() / s.width(), p.height() / s.height());
}

// Like optimalSize(), but measured against m_imageBoundsRect, which effects may make differ from
// the frame. A 300 by 100 picture over bounds of 90 by 60 takes max(0.3, 0.6) and gives 180 by 60.
QSizeF BRDPhotoElement::minimumSize() const
{
    const QSizeF b = m_imageBoundsRect.size();
    const QSizeF s = m_displayImageSize;
    if (s.width() <= 0.0 || s.height() <= 0.0)
        return b;
    return s * std::max(b.width() / s.width(), b.height() / s.height());
}

// ---- Fitting and placement

void BRDPhotoElement::fitInParent()
{
    if (m_displayImageSize.width() < 0.0 || m_displayImageSize.height() < 0.0)
        return;
    // 1. Take the frame's bounds, adjusted for effects.
    const BRDElement *frame = frameElement();
    m_imageBoundsRect = frame ? QRectF(QPointF(0.0, 0.0), frame->size()) : QRectF();
    // This may resize the frame and replace the bounds, so both the copy of the bounds and
    // optimalSize() have to come after it.
    updateImageSizeForEffects();
    const QRectF bounds = m_imageBoundsRect;
    // 2. Without an optimal size there is nothing to fit.
    const QSizeF optimal = optimalSize();
    if (isZero(optimal)) {
        LMLogWarn("optimalSize was zero, could not fit to parent!");
        return;
    }
    // 3. Scale the optimal size by the frame's zoom.
    const float zoom = frame ? frame->photoZoom() : 1.0f;
    // Read before setSize(), because the centring test below is about the size before this fit.
    const QSizeF oldSize = size();
    const QSizeF newSize = optimal * zoom;
    LMLogDebug("zoom %f optimal size %@", zoom, describeSizePhotoElement(optimal));
    LMLogDebug("zoomed optimal size %@", describeSizePhotoElement(newSize));
    setSize(newSize);
    // 4. Centre a picture smaller than the frame.
    QPointF newCenter = center();
    // A photo that was never placed has size zero and is centred here. One that already reached
    // the bounds in either direction keeps its centre, so the user's shift survives a new fit.
    if (oldSize.width() < bounds.width() && oldSize.height() < bounds.height()) {
        LMLogWarn("setting new center from %@ to %@", describePointPhotoElement(newCenter), describePointPhotoElement(bounds.center()));
        newCenter = bounds.center();
    }
    setCenter(newCenter);
    // 5. Every test looks at the rectangle of step 4.
    const QRectF placed(newCenter.x() - newSize.width() / 2.0, newCenter.y() - newSize.height() / 2.0,
                        newSize.width(), newSize.height());
    // Closes a gap at the left edge. With bounds 100 wide, a picture 200 wide and its centre at x
    // 120, the left edge is at 20; the centre moves to 100 and the edge to 0.
    if (placed.left() > 0.0) {
        newCenter.setX(newSize.width() / 2.0);
        LMLogWarn("Setting new center bounds x1 %@", describePointPhotoElement(newCenter));
    }
    if (placed.top() > 0.0) {
        newCenter.setY(newSize.height() / 2.0);
        LMLogWarn("Setting new center bounds y1 %@", describePointPhotoElement(newCenter));
    }
    // Closes a gap at the right edge. In the same frame a centre at -20 puts the right edge at 80;
    // the new centre is 100 - 100 = 0, which puts that edge at 100.
    if (placed.left() + newSize.width() < bounds.width()) {
        newCenter.setX(bounds.width() - newSize.width() / 2.0);
        LMLogWarn("Setting new center bounds x %@", describePointPhotoElement(newCenter));
    }
    if (placed.top() + newSize.height() < bounds.height()) {
        newCenter.setY(bounds.height() - newSize.height() / 2.0);
        LMLogWarn("Setting new center bounds y %@", describePointPhotoElement(newCenter));
    }
    setCenter(newCenter);
    LMLogDebug("New center %@", describePointPhotoElement(newCenter));
}

// Shapes the frame after the picture instead of the picture after the frame. The height is kept
// and the width follows the ratio, unless that is wider than the element around the frame. For a
// 300 by 200 picture, a frame 100 high becomes 150 wide; inside an element 120 wide it becomes 120
// by 80. When the picture's size is unknown or manipulation is not allowed, the frame's own size
// is used.
void BRDPhotoElement::snapParentRect()
{
    BRDElement *frame = frameElement();
    if (!frame)
        return;
    QSizeF p = frame->size();
    const QSizeF picture = imageSize();
    if (picture.width() > 0.0 && picture.height() > 0.0 && allowsManipulation()) {
        const double ratio = picture.width() / picture.height();
        p.setWidth(p.height() * ratio);
        const BRDElement *outer = frame->parent();
        if (outer && p.width() > outer->size().width()) {
            p.setWidth(outer->size().width());
            p.setHeight(p.width() / ratio);
        }
    }
    m_imageBoundsRect = QRectF(QPointF(0.0, 0.0), p);
    updateImageSizeForEffects();
    LMLogDebug("set parent size %@", describeSizePhotoElement(p));
    frame->setSize(p);
}

void BRDPhotoElement::setParent(BRDElement *parent, bool byCopy)
{
    if (!parent) {
        BRDElement::setParent(nullptr, byCopy);
        return;
    }
    const QSizeF frameSize = parent->size();
    m_imageBoundsRect = QRectF(QPointF(0.0, 0.0), frameSize);
    float zoom = 1.0f;
    if (byCopy) {
        // The frame's zoom is read before the base call and set again after it, so inserting a
        // copy does not change it.
        zoom = parent->photoZoom();
    } else if (!isZero(size()) && frameSize.width() > 0.0 && frameSize.height() > 0.0 && size().height() > 0.0) {
        const double photoRatio = size().width() / size().height();
        const double frameRatio = frameSize.width() / frameSize.height();
        // The inverse of fitInParent(): the zoom at which fitting gives the photo its present size
        // again. A 300 by 100 photo in a 100 by 50 frame is the wider of the two, so the heights
        // count and the zoom is 100 / 50 = 2; the optimal size of 150 by 50 times 2 is 300 by 100.
        zoom = float(photoRatio > frameRatio ? size().height() / frameSize.height()
                                             : size().width() / frameSize.width());
    }
    BRDElement::setParent(parent, byCopy);
    parent->setPhotoZoom(zoom);
}

// Shifts the photo but shortens the vector so that no edge is pulled inside the bounds. With
// bounds 100 wide and a photo 200 wide starting at -50, a move by 80 is cut to 50 and a move by
// -120 to -50.
void BRDPhotoElement::moveBy(QPointF vector)
{
    if (m_imagePath.isEmpty())
        return;
    const QRectF bounds = m_imageBoundsRect;
    // This is the photo's own rectangle within its parent, not the parent frame.
    const QRectF r = frame();
    double dx = vector.x();
    double dy = vector.y();
    if (r.left() + dx > 0.0)
        dx = -r.left();
    if (r.top() + dy > 0.0)
        dy = -r.top();
    // Tested with the dx already shortened above, so for a photo narrower than the bounds the
    // right edge decides.
    if (bounds.width() > r.left() + r.width() + dx)
        dx = bounds.width() - (r.left() + r.width());
    if (bounds.height() > r.top() + r.height() + dy)
        dy = bounds.height() - (r.top() + r.height());
    // Only a move that remains after shortening counts as an edit.
    if (dx != 0.0 || dy != 0.0)
        setEdited(true);
    setCenter(center() + QPointF(dx, dy));
}

QRectF BRDPhotoElement::visibleImageRect()
{
    // Fitting first means this getter can change the photo's size and centre as well as the
    // frame's size.
    fitInParent();
    const QRectF bounds = m_imageBoundsRect;
    QPointF c = center();
    const QSizeF s = size();
    const QSizeF d = m_displayImageSize;
    // Without a size there is no scale to convert with, and the divisions below would be by zero.
    if (s.width() <= 0.0 || s.height() <= 0.0)
        return m_visibleImageRect = QRectF();
    const auto *picture = dynamic_cast<const BRDPictureElement *>(frameElement());
    // With effects the centre is mirrored vertically: in bounds 100 high, y 30 becomes 70.
    if (picture && picture->countOfEffects() > 0)
        c.setY(bounds.height() - c.y());
    // Converts the bounds from frame units to display pixels. A 400 by 200 picture shown at 200 by
    // 100 has a scale of 2; with bounds of 100 by 100 and the centre at (50, 50) the result starts
    // at x (100 - 50) * 2 = 100, y 0 and measures 200 by 200.
    m_visibleImageRect = QRectF((s.width() / 2.0 - c.x()) * d.width() / s.width(),
                                (s.height() / 2.0 - c.y()) * d.height() / s.height(),
                                bounds.width() * d.width() / s.width(), bounds.height() * d.height() / s.height());
    return m_visibleImageRect;
}

// ---- Effects

void BRDPhotoElement::updateImageSizeForEffects()
{
    // Frames of other types are left alone, and m_imageBoundsRect stays as the caller set it.
    BRDElement *frame = frameElement();
    if (!frame || frame->type() != PictureType)
        return;
    const auto *picture = dynamic_cast<const BRDPictureElement *>(frame);
    QList<BREffectPtr> effects = picture ? picture->effects() : QList<BREffectPtr>();
    // The zero effect stands in for an empty list so that the loop runs once and the bounds are
    // still worked out.
    if (effects.isEmpty())
        effects.append(BREffect::zeroEffect());
    for (const BREffectPtr &effect : effects) {
        // Read afresh for each effect: every one starts from the size the previous one gave the
        // frame, and the last one decides m_imageBoundsRect.
        QSizeF p = frame->size();
        const double frameRatio = p.height() != 0.0 ? p.width() / p.height() : 0.0;
        // 1. Find the ratio the effect asks for.
        const double ratio = effect->effectImageRatioForImageSize(p);
        // A ratio of zero or below is ignored, as is one the frame already has.
        const bool hasRatio = ratio != frameRatio && ratio > 0.0;
        // 2. Keep the size within the effect's limits.
        const QSizeF minimum = effect->minSizeMM();
        const QSizeF maximum = effect->maxSizeMM();
        if (p.width() < minimum.width()) {
            p.setWidth(minimum.width());
            LMLogWarn("setting parentSize width to minimum %@", describeSizePhotoElement(p));
        }
        if (p.height() < minimum.height()) {
            p.setHeight(minimum.height());
            LMLogWarn("setting parentSize height to minimum %@", describeSizePhotoElement(p));
        }
        // A maximum of zero means there is no upper limit on that side.
        if (maximum.width() > 0.0 && p.width() > maximum.width()) {
            p.setWidth(maximum.width());
            LMLogWarn("setting parentSize width to maximum %@", describeSizePhotoElement(p));
        }
        if (maximum.height() > 0.0 && p.height() > maximum.height()) {
            p.setHeight(maximum.height());
            LMLogWarn("setting parentSize height to maximum %@", describeSizePhotoElement(p));
        }
        // 3. Bring the size to the effect's ratio, still within limits.
        if (hasRatio && p.height() > 0.0) {
            // A size too wide for the ratio loses width. At 200 by 100 and ratio 1.5 the width
            // becomes 150; if the minimum width is 180, the size grows to 180 by 120 instead.
            if (ratio <= p.width() / p.height()) {
                p.setWidth(p.height() * ratio);
                if (p.width() < minimum.width()) {
                    p.setHeight(minimum.width() / ratio);
                    p.setWidth(minimum.width());
                    LMLogWarn("setting parentSize 1 %@", describeSizePhotoElement(p));
                }
            } else {
                // A size too narrow loses height. At 100 by 100 and ratio 2 the height becomes 50;
                // with a minimum height of 60 the size is 120 by 60.
                p.setHeight(p.width() / ratio);
                if (p.height() < minimum.height()) {
                    p.setWidth(ratio * minimum.height());
                    p.setHeight(minimum.height());
                    LMLogWarn("setting parentSize 2 %@", describeSizePhotoElement(p));
                }
            }
        }
        // 4. Apply the size and reset the effect's scaling. Never the shared
        // zero effect's: every thread draws with it, and its rectangle is the
        // frame's at any scale.
        frame->setSize(p);
        const bool rescaled = !effect->isZeroEffect() && effect->scalingFactor() != 1.0;
        const double oldFactor = rescaled ? effect->scalingFactor() : 1.0;
        if (rescaled)
            effect->setScalingFactor(1.0);
        // The rectangle is taken at scale 1 so that it is in the same units as the frame. The
        // effect's own factor is put back right after, as the effect object outlives this call.
        m_imageBoundsRect = effect->visibleImageRectForImageSize(p);
        if (rescaled)
            effect->setScalingFactor(oldFactor);
    }
}

void BRDPhotoElement::updateImageWithEffects()
{
    // While the mid picture is pending or loading is held, the present preview is kept.
    if (m_midImageIsPending || BRImageLoadingSystem::sharedLoadingSystem()->suspendLoading())
        return;
    m_image = QImage();
    // Called for its effect on m_image, which the next line tests; the returned picture is not
    // needed.
    image();
    if (!m_imagePath.isEmpty() && !m_image.isNull())
        updateImageSizeForEffects();
}

// ---- Pictures for drawing

void BRDPhotoElement::dropPreviews()
{
    // The pending flags are not touched here; finishDecoding() clears them itself.
    m_image = QImage();
    m_coreImage = ExtentImage();
}

// Maps a redraw area to one of three preview sizes: 180, 400 or 1200. At zoom 1 an area of 150 by
// 100 needs 180 and one of 300 by 200 needs 400. At zoom 1.5 the latter counts as 450, which is
// above 400, and needs 1200. An empty area gives 400. Backgrounds and binding pictures take 1200
// and also turn loadDelayed off, so they are loaded at once.
int BRDPhotoElement::neededSizeForRedrawRect(const QRectF &redrawRect, bool &loadDelayed) const
{
    const BRDElement *frame = frameElement();
    double zoom = frame ? frame->photoZoom() : 1.0;
    // A zoom of zero would make every area count as small, so it is read as 1.
    if (zoom == 0.0)
        zoom = 1.0;
    const bool zeroRect = redrawRect.width() == 0.0 && redrawRect.height() == 0.0;
    const double largerSide = std::max(redrawRect.width(), redrawRect.height());
    const bool large = !zeroRect && zoom * largerSide > 400.0;
    if (!m_isBackgroundImage && !m_isBindingImage && !large) {
        if (zeroRect)
            return 400;
        return largerSide > 180.0 ? 400 : 180;
    }
    if (m_isBackgroundImage || m_isBindingImage)
        loadDelayed = false;
    return 1200;
}

QImage BRDPhotoElement::imageWithUserInfo(const QVariantMap &userInfo)
{
    // 1. and 2. No picture while loading is held; an empty path shows the empty photo.
    if (BRImageLoadingSystem::sharedLoadingSystem()->suspendLoading())
        return QImage();
    if (m_imagePath.isEmpty())
        return m_image.isNull() ? BRImagePool::pool()->flippedEmptyPhotoImage()->image() : m_image;
    // 3. Work out the picture size the redraw needs.
    bool loadDelayed = !userInfo.value(QStringLiteral("synchron")).toBool();
    // loadDelayed goes in by reference and may come back false.
    int needed = neededSizeForRedrawRect(userInfo.value(QStringLiteral("redrawRect")).toRectF(), loadDelayed);
    // A missing hint reads as 0 and changes nothing; a hint can raise the size but not lower it.
    const int hint = userInfo.value(QStringLiteral("neededSizeHint")).toInt();
    if (hint > needed)
        needed = hint;
    // 4. to 6. Choose the preview to show.
    return choosePreview(needed, loadDelayed, userInfo);
}

// m_image is the preview shown now, and the pending flags record that it is missing or stands in
// for a larger one. Step 4 decides whether it is still good enough, and step 5 fills it again when
// it was dropped.
QImage BRDPhotoElement::choosePreview(int needed, bool loadDelayed, const QVariantMap &userInfo)
{
    using Slot = BRImage::Slot;
    const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(m_imagePath);
    if (!picture)
        return m_image;
    const bool hasMid = picture->hasImage(Slot::Mid);
    const bool hasBig = picture->hasImage(Slot::Big);
    // 4. Drop the cached preview when a better one may have arrived.
    if (needed == 400) {
        // While there is a mid picture but no big one, the preview is chosen anew on each call, so
        // the big one is taken up as soon as it is there.
        if (m_midImageIsPending || (hasMid && !hasBig))
            m_image = QImage();
        if (m_bigImageIsPending && !picture->isLoading(Slot::Big)) {
            m_bigImageIsPending = false;
            m_image = QImage();
        }
    } else if (needed >= 1200) {
        if (m_bigImageIsPending || hasBig)
            m_image = QImage();
        if (m_midImageIsPending || hasMid)
            m_image = QImage();
        if (m_veryBigImageIsPending && !picture->isLoading(Slot::VeryBig)) {
            m_veryBigImageIsPending = false;
            m_image = QImage();
        }
    } else if (m_midImageIsPending && !picture->isLoading(Slot::Mid)) {
        m_midImageIsPending = false;
    }
    if (!m_image.isNull())
        return m_image;
    // 5. Take the largest picture already loaded.
    if (picture->hasImage(Slot::VeryBig)) {
        // Once loaded, the very big picture serves every needed size, and no smaller one has to be
        // requested.
        LMLogDebug("%@ : setting image to veryBigImageNow", m_imagePath);
        m_image = picture->veryBigImage(userInfo);
    } else if (needed == 400) {
        m_image = picture->bigImage(userInfo);
        if (m_image.isNull()) {
            LMLogDebug("Load bigImage for %@", m_imagePath);
            // The flag makes later calls look again; until then the mid picture is shown if it was
            // loaded when this call began.
            m_bigImageIsPending = true;
            m_image = hasMid ? picture->midImage(userInfo) : QImage();
        } else {
            LMLogDebug("%@ : setting image to bigImageNow", m_imagePath);
        }
    } else if (needed < 400) {
        m_image = picture->midImage(userInfo);
        if (m_image.isNull()) {
            LMLogDebug("Load midImage for %@", m_imagePath);
            m_midImageIsPending = true;
        }
    } else {
        // A caller that cannot wait, such as one asking with "synchron", gets the load done here,
        // so the next line can already find the picture.
        if (!loadDelayed && !picture->hasImage(Slot::VeryBig))
            picture->synchron_loadVeryBigImage();
        m_image = picture->veryBigImage(userInfo);
        if (m_image.isNull()) {
            LMLogDebug("Load veryBigImage for %@", m_imagePath);
            m_veryBigImageIsPending = true;
            // Falls back to the best smaller picture there is: big, then mid, then none.
            m_image = hasBig ? picture->bigImage(userInfo) : (hasMid ? picture->midImage(userInfo) : QImage());
        }
    }
    // 6. Hand back the picture.
    return m_image;
}

ExtentImage BRDPhotoElement::coreImageWithUserInfo(const QVariantMap &userInfo)
{
    // Has to run first, since it updates m_bigImageIsPending, which the tests below read.
    const QImage preview = imageWithUserInfo(userInfo);
    if (m_bigCoreImageIsPending && !m_bigImageIsPending && !preview.isNull()) {
        m_bigCoreImageIsPending = false;
        m_coreImage = CoreImageHelper::ciImageFromNSImage(preview, QSizeF(0.0, 0.0));
        qWarning().noquote() << platform::format("bigCoreImage was pending and now loaded %@", m_imagePath);
    }
    if (m_bigImageIsPending)
        m_bigCoreImageIsPending = true;
    if (m_coreImage.isNull() && !preview.isNull())
        m_coreImage = CoreImageHelper::ciImageFromNSImage(preview, QSizeF(0.0, 0.0));
    return m_coreImage;
}

void BRDPhotoElement::resetImage()
{
    m_coreImage = ExtentImage();
    // Makes the next call with a preview and no big picture pending build the core image anew.
    m_bigCoreImageIsPending = true;
}

QImage BRDPhotoElement::visibleImage()
{
    // A photo that was never laid out gets its display size and placement first; otherwise its
    // size of zero would give no crop.
    if (isZero(size()) && isZero(m_displayImageSize)) {
        setDisplayImageSize(imageSize());
        fitInParent();
    }
    updateImageSizeForEffects();
    const QString local = BRImagePool::pool()->localPathForImageWithPath(m_imagePath);
    // Cuts from the decrypted file rather than from a preview, so the result has the file's full
    // resolution.
    const QImage picture = cryptography::imageWithContentsOfEncryptedFile(local);
    const QSizeF s = size();
    if (picture.isNull() || s.width() <= 0.0 || s.height() <= 0.0)
        return QImage();
    const QPointF c = center();
    const QRectF bounds = m_imageBoundsRect;
    // Pixels per frame unit. A 4000 by 2000 file shown at 200 by 100 has 20; with bounds of 100 by
    // 100 and the centre at (50, 50) the crop starts at x 1000 and measures 2000 by 2000.
    const double kx = picture.width() / s.width();
    const double ky = picture.height() / s.height();
    double x = -(c.x() - s.width() / 2.0) * kx;
    double y = -(c.y() - s.height() / 2.0) * ky;
    double width = kx * bounds.width();
    double height = ky * bounds.height();
    // A negative start lies outside the picture. The overhang is taken off the width, so -30 with
    // a width of 500 becomes 0 with 470; otherwise QImage::copy() would fill that strip with blank
    // pixels.
    if (x < 0.0) {
        width += x;
        x = 0.0;
    }
    if (y < 0.0) {
        height += y;
        y = 0.0;
    }
    // The rectangle counts y from the picture's low edge; rows count from the top.
    const QRect crop(int(std::lround(x)), int(std::lround(picture.height() - y - height)), int(std::lround(width)),
                     int(std::lround(height)));
    return picture.copy(crop); // keeps the colour space
}

// ---- Merging

BRDPhotoElementPtr BRDPhotoElement::mergeWithOtherPhotoElement(const BRDPhotoElementPtr &other) const
{
    // Returns a new element in each case and changes neither source. The two flags below tell
    // which side has a picture, and they decide whose picture, placement and remaining properties
    // the result gets.
    LMLogDebug("merge %@ with %@", m_imagePath, other ? other->imagePath() : QString());
    const bool moving = !m_imagePath.isEmpty();
    const bool current = other && !other->imagePath().isEmpty();
    const auto copyOf = [](const BRDPhotoElement &photo) {
        return std::static_pointer_cast<BRDPhotoElement>(photo.copy());
    };
    if (moving && !current)
        return copyOf(*this);
    if (!other)
        return copyOf(*this);
    // With the same picture on both sides, or none on either, the result keeps the other element's
    // properties and takes this one's placement.
    if ((moving && current && m_imagePath == other->imagePath()) || (!moving && !current)) {
        BRDPhotoElementPtr result = copyOf(*other);
        result->setImagePath(m_imagePath);
        // Centre and size come after setImagePath(), which can set both to zero.
        result->setCenter(center());
        result->setSize(size());
        return result;
    }
    // Here the other element has a picture, and this one has a different picture or none. The
    // result keeps this element's properties and takes over the other's picture and placement.
    BRDPhotoElementPtr result = copyOf(*this);
    result->setImagePath(other->imagePath());
    result->setCenter(other->center());
    result->setSize(other->size());
    return result;
}

// ---- Description

QString BRDPhotoElement::descriptionLine(const QString &indent) const
{
    const BRDElement *frame = frameElement();
    // weak_from_this() reads the count of owners without adding one, and gives 0 for an element
    // that no shared pointer holds.
    return platform::format("\n%@rc:%d p:%@ t:%@ %@ %@ %@ %d {", indent, int(weak_from_this().use_count()),
                            frame ? frame->typeName() : QString(), typeName(), describePointPhotoElement(center()),
                            describeSizePhotoElement(size()), QFileInfo(m_imagePath).fileName(), m_isBackgroundImage);
}

// ---- Archive forms

void BRDPhotoElement::encodeSequential(QDataStream &stream) const
{
    // The order of the fields is the format: decodeSequential() has to read them in exactly this
    // order and with the same types.
    BRDElement::encodeSequential(stream);
    stream << m_imagePathForStorage;
    // This byte says whether a path follows, so that a null path comes back as null.
    stream << quint8(m_imagePath.isNull() ? 0 : 1);
    if (!m_imagePath.isNull())
        stream << m_imagePath;
    stream << m_isBackgroundImage << qint32(m_rotationDegreesCW);
}

bool BRDPhotoElement::decodeSequential(QDataStream &stream)
{
    if (!BRDElement::decodeSequential(stream))
        return false;
    // The values go into locals first, so a stream that ends early leaves this class's fields
    // unchanged; the base part has been decoded by then.
    QString storagePath;
    QString picturePath;
    quint8 hasPicturePath = 0;
    stream >> storagePath >> hasPicturePath;
    if (hasPicturePath)
        stream >> picturePath;
    bool background = false;
    qint32 rotation = 0;
    stream >> background >> rotation;
    if (stream.status() != QDataStream::Ok)
        return false;
    m_isBackgroundImage = background;
    m_rotationDegreesCW = rotation;
    finishDecoding(storagePath, picturePath);
    return true;
}

void BRDPhotoElement::decodeKeyed(const KeyedArchiveCoder &coder)
{
    // Both archive forms end in finishDecoding(), so whatever is rebuilt after loading belongs
    // there.
    BRDElement::decodeKeyed(coder);
    const QString storagePath = coder.decodeObjectForKey(QStringLiteral("imagePathForStorage")).toString();
    const QString picturePath = coder.decodeObjectForKey(QStringLiteral("imagePath")).toString();
    m_isBackgroundImage = coder.decodeBoolForKey(QStringLiteral("isBackgroundImage"));
    m_rotationDegreesCW = coder.decodeIntForKey(QStringLiteral("rotationDegreesCW"));
    finishDecoding(storagePath, picturePath);
}

void BRDPhotoElement::finishDecoding(const QString &storagePath, const QString &picturePath)
{
    m_imagePathForStorage = storagePath.isEmpty() ? QString() : storagePath;
    m_imagePath = picturePath;
    m_visibleImageRect = QRectF();
    // The display size is not stored in either form, so it starts as unknown.
    m_displayImageSize = QSizeF(0.0, 0.0);
    m_imageBoundsRect = QRectF();
    m_isPreview = false;
    dropPreviews();
    // Cleared before the update at the end, which returns early while m_midImageIsPending is set.
    m_midImageIsPending = m_bigImageIsPending = m_veryBigImageIsPending = m_bigCoreImageIsPending = false;
    // A stored "{Data}" path is resolved again for this installation.
    setImagePath(m_imagePathForStorage.isEmpty() ? picturePath : m_imagePathForStorage, false);
    // Runs after the path is resolved, as it needs m_imagePath to pick a preview and then adjusts
    // the frame for its effects.
    updateImageWithEffects();
}
