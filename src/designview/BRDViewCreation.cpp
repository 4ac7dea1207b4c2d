// What a paste or a drop brings into a design: new frames and labels made
// from element data, pictures filling photos (new frames for them on a free
// printed side), and the question before many pictures land at once.
#include "designview/BRDView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDPasteboard.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImagePool.h"

#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace designpasteboard;

namespace {
// New frames for dropped pictures: 80 mm square, each 20 mm further than the last.
constexpr double kNewFrameSide = 80.0;
constexpr double kCascadeStep = 20.0;
// From this many pictures on, a drop asks first.
constexpr int kPicturesThatAsk = 6;

bool isLabelInFixedParentCreation(const BRDElementPtr &target)
{
    return target && target->type() == BRDElement::LabelType && target->parent()
        && !target->parent()->allowsChanging();
}

bool liesIn(const BRDElement *element, const BRDElement *ancestor)
{
    for (const BRDElement *node = element; node; node = node->parent()) {
        if (node == ancestor)
            return true;
    }
    return false;
}

QStringList picturePathsOf(const QVariantList &pictures)
{
    QStringList paths;
    for (const QVariant &picture : pictures) {
        if (picture.typeId() == QMetaType::QString)
            paths << picture.toString();
        else if (picture.typeId() == QMetaType::QVariantMap)
            paths << picture.toMap().value(ImagePathKey).toString();
    }
    return paths;
}

QList<BRDPhotoElementPtr> sortedPhotosOf(const std::shared_ptr<BRDElement> &element, bool byX)
{
    if (!element)
        return {};
    QList<BRDPhotoElementPtr> photos = element->allPhotoElements();
    BRDElement::sortPhotoElements(photos, byX);
    return photos;
}
} // namespace

// ---- Reading pasted and dropped data

void BRDView::showPasteError(const QString &message)
{
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("Paste Error"));
    alert.message = message;
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    m_services->runAlert(alert);
}

bool BRDView::BR_addDataFromPasteboard(const QMimeData *pasteboard, const BRDElementPtr &target, QPointF rendererPoint,
                                       QPointF realPoint)
{
    // 1. and 2. The first type on the pasteboard that the view takes.
    if (!target)
        return false;
    QString type = firstAcceptedType(pasteboard);
    if (type.isEmpty())
        return false;
    // A file manager's copy holds the files' names as text too: a picture
    // frame or a side takes the files, a selected label the text.
    if (type == FileNamesType && target == m_selectedElement && target->type() == BRDElement::LabelType
        && !pasteboard->text().isEmpty())
        type = StringType;
    if (type == PictureType || type == FileNamesType)
        return addPicturesFromPasteboard(pasteboard, type, target, rendererPoint, realPoint);
    // 3. Read the pasted data; empty data fails aloud.
    QVariant data;
    if (type == StringType)
        data = pasteboard->text();
    else
        data = propertyListForType(pasteboard, type);
    if (!data.isValid() || (type == StringType && data.toString().isEmpty())) {
        showPasteError(LMLocalizedString(QStringLiteral("Sorry, but the paste operation failed")));
        return false;
    }
    // 4. Hand the data to what its type makes.
    if (type == ElementType)
        return BR_createNewElementFromPasteboard(pasteboard, rendererPoint, realPoint, false);
    if (type == EffectType)
        return LM_applyEffectFromPasteboard(pasteboard, rendererPoint, realPoint);
    if (type == ExchangeType)
        return LM_exchangeElementContentFromPasteboard(pasteboard, rendererPoint, realPoint);
    if (type == StringType && m_selectedElement && m_selectedElement->type() == BRDElement::LabelType) {
        if (auto *label = dynamic_cast<BRDTextElement *>(m_selectedElement.get())) {
            label->setContents(data.toString());
            label->setEdited(true);
            setNeedsDisplay();
        }
    }
    return m_delegate ? m_delegate->receivedPasteboard(*this, pasteboard) : true;
}

bool BRDView::addPicturesFromPasteboard(const QMimeData *pasteboard, const QString &type, const BRDElementPtr &target,
                                        QPointF rendererPoint, QPointF realPoint)
{
    // 3. The list is read once a drag; picture lists of any other shape
    // count as no data, and more than a design can hold is refused whole.
    const bool dragged = m_dragContents.holds(pasteboard);
    bool tooMany = false;
    const std::optional<QStringList> listed =
        dragged ? std::optional<QStringList>(m_dragContents.paths()) : picturePaths(pasteboard, type, &tooMany);
    if (tooMany) {
        showPasteError(LMLocalizedString(QStringLiteral("You can add at most %d pictures at once."),
                                         int(MostPicturesAtOnce)));
        return false;
    }
    if (!listed || listed->isEmpty()) {
        showPasteError(LMLocalizedString(QStringLiteral("Sorry, but the paste operation failed")));
        return false;
    }
    // 4. Only pictures the pool can load come in, their files looked at on a
    // worker: a drag's as it entered, a paste's now (one naming a pipe or a
    // file on a slow disc would otherwise hold the window). The paste's come
    // in when the check is done, unless their place has gone meanwhile.
    if (isLabelInFixedParentCreation(target))
        return false;
    if (dragged)
        return addCheckedPictures(m_dragContents.checkedPaths(), type, target, rendererPoint, realPoint, true);
    QtConcurrent::run(&BRDDragContents::loadablePictures, *listed)
        .then(this, [this, type, target, rendererPoint, realPoint](const QStringList &paths) {
            if (target && liesIn(target.get(), m_rootElement.get()))
                addCheckedPictures(paths, type, target, rendererPoint, realPoint, false);
        });
    return true;
}

bool BRDView::addCheckedPictures(QStringList paths, const QString &type, const BRDElementPtr &target,
                                 QPointF rendererPoint, QPointF realPoint, bool dragged)
{
    if (type == FileNamesType)
        paths = BRImagePool::pool()->addSupportedImages(paths);
    if (paths.isEmpty()) {
        if (!dragged)
            showPasteError(LMLocalizedString(QStringLiteral("Sorry, but the paste operation failed")));
        return false;
    }
    return addImages(QVariantList(paths.cbegin(), paths.cend()), target, rendererPoint, realPoint, true);
}

// ---- New elements

bool BRDView::BR_createNewElementFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint, QPointF realPoint,
                                                bool animate)
{
    Q_UNUSED(animate)
    const QVariant value = propertyListForType(pasteboard, ElementType);
    if (value.typeId() != QMetaType::QVariantMap) {
        LMLogWarn("element data is not a dictionary");
        return false;
    }
    const QVariantMap d = value.toMap();
    const BRDElementPtr selection = m_selectedElement;
    const QVariant imagePath = d.value(ImagePathKey);
    const bool hasPath = imagePath.typeId() == QMetaType::QString && !imagePath.toString().isEmpty();
    // 1. A copied frame pasted onto a frame brings only its picture.
    if (selection && selection->type() == BRDElement::PictureType && hasPath) {
        selection->createPhotoElements();
        if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(selection->photoElement())) {
            setImagePath(imagePath.toString(), *photo);
            selection->setEdited(true);
            setNeedsDisplay();
            return true;
        }
        return false;
    }
    // 2. A text pasted on a label replaces its text.
    if (selection && selection->type() == BRDElement::LabelType && d.contains(RtfDataKey)) {
        auto *label = dynamic_cast<BRDTextElement *>(selection.get());
        if (!label || !applyTextDictionary(*label, d.value(RtfDataKey)))
            return false;
        if (const QVariant font = d.value(FriendlyNameKey); font.typeId() == QMetaType::QString)
            label->setFontName(font.toString());
        label->setEdited(true);
        setNeedsDisplay();
        return true;
    }
    // 3. With automatic layout a pasted picture is added like a dropped one.
    if (m_useQuillet && hasPath)
        return addImages({d}, selection, rendererPoint, realPoint, false);
    // 4. Repeated menu pastes cascade.
    const BRDElementPtr printDefinition = enclosingOfType(selection, BRDElement::PrintType);
    if (!printDefinition || !printDefinition->allowsManipulation())
        return false;
    // A drop point counts from the element under the pointer; the side becomes the reference.
    if (!rendererPoint.isNull() && selection != printDefinition && selection->parent() == printDefinition.get())
        rendererPoint += selection->frame().topLeft();
    selectElement(printDefinition);
    if (rendererPoint.isNull()) {
        const double offset = kCascadeStep * printDefinition->childrenWithType(BRDElement::PictureType, false).size();
        rendererPoint += QPointF(offset, offset);
        realPoint += QPointF(offset, offset);
    }
    return createNewElementFromData(d, rendererPoint, realPoint, false);
}

bool BRDView::createNewElementFromData(const QVariant &data, QPointF rendererPoint, QPointF realPoint, bool animate)
{
    Q_UNUSED(realPoint) Q_UNUSED(animate)
    // 1. Only a dictionary naming its element class makes an element.
    if (data.typeId() != QMetaType::QVariantMap) {
        LMLogWarn("element data is not a dictionary");
        return false;
    }
    const QVariantMap d = data.toMap();
    if (!d.contains(ElementClassNameKey)) {
        qWarning("elementClassName not found in pasteboard data");
        return false;
    }
    if (!d.contains(ElementSizeKey)) {
        qWarning("elementSize not found in pasteboard data");
        return false;
    }
    const std::optional<QSizeF> size = sizeFromString(d.value(ElementSizeKey));
    if (!size) {
        LMLogWarn("elementSize %@ does not read as a size", d.value(ElementSizeKey).toString());
        return false;
    }
    // 2. Only the two element classes are ever made from outside data.
    const QString className = d.value(ElementClassNameKey).toString();
    const BRDElementPtr element = makeElementOfClass(className);
    if (!element) {
        qWarning("elementClass could not be instanciated with name %s", qUtf8Printable(className));
        return false;
    }
    // 3. The selected element's side, or the page's first side.
    BRDElementPtr container;
    QPointF r = rendererPoint;
    if (!m_selectedElement) {
        container = m_rootElement;
        if (container && container->type() == BRDElement::PageType) {
            const BRDElementList sides = container->childrenWithType(BRDElement::PrintType, false);
            container = sides.isEmpty() ? nullptr : sides.first();
        }
    } else {
        container = enclosingOfType(m_selectedElement, BRDElement::PrintType);
        if (container && container != m_selectedElement)
            r += m_selectedElement->frame().topLeft();
    }
    if (!container)
        return false;
    // 4. A side that cannot change takes nothing.
    if (!container->allowsChanging()) {
        qWarning("%s cant be changed", qUtf8Printable(container->typeName()));
        return false;
    }
    // 5. The lower bound first, then the upper.
    element->setSize(*size);
    const QSizeF bounds = container->size();
    const double x = std::min(std::max(r.x(), size->width() / 2.0), bounds.width() - size->width() / 2.0);
    const double y = std::min(std::max(r.y(), size->height() / 2.0), bounds.height() - size->height() / 2.0);
    element->setCenter(QPointF(x, y));
    // 6. A picture frame gets its picture and effect.
    if (className == PictureElementClass) {
        element->setType(BRDElement::PictureType);
        element->createPhotoElements();
        const QVariant path = d.value(ImagePathKey);
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element->photoElement());
        if (photo && path.typeId() == QMetaType::QString && !path.toString().isEmpty())
            setImagePath(path.toString(), *photo);
        if (d.contains(EffectNamesKey))
            applyEffectNames(*element, d.value(EffectNamesKey));
        if (const std::optional<double> zoom = finiteNumber(d.value(ZoomKey)); zoom && *zoom > 0.0)
            element->setPhotoZoom(float(*zoom));
    } else if (auto *label = dynamic_cast<BRDTextElement *>(element.get())) {
        if (d.contains(RtfDataKey))
            applyTextDictionary(*label, d.value(RtfDataKey));
        if (const QVariant font = d.value(FriendlyNameKey); font.typeId() == QMetaType::QString)
            label->setFontName(font.toString());
    }
    // 7. Place, select and draw the new element.
    container->addChild(element);
    element->setEdited(true);
    selectElement(element);
    syncZoomSlider();
    setNeedsDisplay();
    return true;
}

void BRDView::applyEffectNames(BRDElement &frame, const QVariant &names)
{
    auto *picture = dynamic_cast<BRDPictureElement *>(&frame);
    const std::optional<QStringList> list = stringList(names);
    if (!picture || !list) {
        LMLogWarn("effect names that are no list of names are left out");
        return;
    }
    const std::shared_ptr<BRDEffectInventory> inventory = BRDPictureElement::effectInventory();
    QList<BREffectPtr> effects;
    for (const QString &name : *list) {
        BREffectPtr effect = inventory ? inventory->effectForName(name) : nullptr;
        if (effect)
            effects << effect;
        else
            LMLogWarn("effect %@ is not in the decoration inventory and is left out", name);
    }
    picture->setEffects(effects);
}

// ---- Pictures into photos

bool BRDView::addImages(const QVariantList &pictures, const BRDElementPtr &element)
{
    return addImages(pictures, element, QPointF(), QPointF(), false);
}

QList<BRDPhotoElementPtr> BRDView::candidatePhotos(BRDElementPtr &target) const
{
    if (m_useQuillet) {
        if (const BRDElementPtr printDefinition = enclosingOfType(target, BRDElement::PrintType))
            target = printDefinition;
        return {};
    }
    QList<BRDPhotoElementPtr> photos;
    if (const auto page = std::dynamic_pointer_cast<BRDPageElement>(m_rootElement)) {
        if (page->isCover()) {
            photos = sortedPhotosOf(page, true);
        } else {
            photos = sortedPhotosOf(page->leftPrintElement(), false);
            photos += sortedPhotosOf(page->rightPrintElement(), false);
        }
    }
    if (photos.isEmpty() && m_rootElement)
        photos = m_rootElement->allPhotoElements();
    return photos;
}

void BRDView::createFramesForPictures(QVariantList &pictures, const BRDElementPtr &target, QPointF rendererPoint,
                                      QPointF realPoint, QList<BRDPhotoElementPtr> &photos)
{
    // 1. and 2. One new frame for each picture, no more than a design holds.
    photos.clear();
    const QVariantMap data{{ElementClassNameKey, PictureElementClass},
                           {ElementSizeKey, stringFromSize(QSizeF(kNewFrameSide, kNewFrameSide))}};
    const qsizetype n = target->childrenWithType(BRDElement::PictureType, false).size();
    pictures = LM_limitPastedImages(pictures);
    // 3. Frames pasted from the menu cascade.
    if (rendererPoint.isNull()) {
        LMLogTrace("cChildren: %d", int(n));
        rendererPoint += QPointF(kCascadeStep * n, kCascadeStep * n);
        realPoint += QPointF(kCascadeStep * n, kCascadeStep * n);
    }
    // 4. Each frame counts from the side, not from the frame made before it.
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        selectElement(target);
        if (createNewElementFromData(data, rendererPoint, realPoint, false) && m_selectedElement) {
            if (const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(m_selectedElement->photoElement())) {
                photo->setSnapsToImageRect(true);
                photos.prepend(photo);
            }
        }
        rendererPoint += QPointF(kCascadeStep, kCascadeStep);
        realPoint += QPointF(kCascadeStep, kCascadeStep);
    }
}

bool BRDView::addImages(const QVariantList &pictures, const BRDElementPtr &element, QPointF rendererPoint,
                        QPointF realPoint, bool animate)
{
    Q_UNUSED(animate)
    QVariantList P = pictures;
    BRDElementPtr T = element;
    // 1. The frames that can take a picture.
    QList<BRDPhotoElementPtr> L = candidatePhotos(T);
    // 2. The delegate may refuse, or hand more frames.
    if (m_delegate) {
        std::optional<QList<BRDPhotoElementPtr>> handed;
        if (!m_delegate->shouldAddImages(*this, picturePathsOf(P), realPoint, T, handed))
            return false;
        if (handed)
            L += *handed;
    }
    // 3. and 4. New frames on a side; else fill the frames there are.
    const bool onPage = m_rootElement && m_rootElement->type() == BRDElement::PageType;
    if (onPage && T && T->type() == BRDElement::PrintType && !m_useQuilletBeforeDragging) {
        createFramesForPictures(P, T, rendererPoint, realPoint, L);
    } else {
        while (!L.isEmpty()) {
            const BRDPhotoElementPtr &first = L.first();
            bool stays;
            if (!T)
                stays = first->isEmpty();
            else if (T->type() == BRDElement::PrintType || T->type() == BRDElement::PageType)
                stays = liesIn(first.get(), T.get()) && first->isEmpty();
            else
                stays = first == T->photoElement();
            if (stays)
                break;
            L.removeFirst();
        }
    }
    // 5. Say how many pictures found no frame.
    if (!m_useQuilletBeforeDragging && P.size() > L.size()) {
        // One picture reads as one: the count and its noun agree in every language.
        showPasteError(LMLocalizedPluralString(QStringLiteral("%d images were not added"), P.size() - L.size()));
    }
    // 6. Take the focus.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::OtherFocusReason);
    // 7. One picture a frame.
    for (qsizetype i = 0; i < P.size() && i < L.size(); ++i)
        fillPhoto(P.at(i), L.at(i));
    // 8. Select the first filled frame.
    if (!L.isEmpty() && !m_useQuilletBeforeDragging && L.first()->parent())
        selectElement(L.first()->parent()->shared_from_this());
    // 9. Tell the delegate what was added.
    if (m_delegate)
        m_delegate->didAddImages(*this, picturePathsOf(P), T);
    syncZoomSlider();
    // Laying out automatically, the delegate redraws what it changed: a
    // drag's step then draws its frames only, not the whole spread.
    if (!m_useQuillet || !L.isEmpty())
        setNeedsDisplay();
    mouseUp(nullptr);
    checkRootElementForBiggerImageLoading();
    return true;
}

void BRDView::fillPhoto(const QVariant &picture, const BRDPhotoElementPtr &photo, bool countsUse)
{
    const auto setPath = [this, countsUse](const QString &path, BRDPhotoElement &target) {
        if (countsUse)
            setImagePath(path, target);
        else
            target.setImagePath(path);
    };
    BRDElement *frame = photo->parent();
    if (picture.typeId() == QMetaType::QVariantMap) {
        const QVariantMap item = picture.toMap();
        const QVariant path = item.value(ImagePathKey);
        if (path.typeId() != QMetaType::QString) {
            LMLogWarn("a picture item without a picture path is left out");
            return;
        }
        setPath(path.toString(), *photo);
        // Missing values keep the photo's own fit: zeros would shrink it to nothing.
        if (const std::optional<QSizeF> size = sizeFromString(item.value(DisplayImageSizeKey)))
            photo->setDisplayImageSize(*size);
        if (const std::optional<QRectF> rect = rectFromString(item.value(VisibleRectKey)); rect && !rect->isEmpty())
            photo->setVisibleImageRect(*rect);
        if (frame) {
            if (item.contains(EffectNamesKey))
                applyEffectNames(*frame, item.value(EffectNamesKey));
            const std::optional<double> zoom = finiteNumber(item.value(ZoomKey));
            frame->setPhotoZoom(zoom && *zoom > 0.0 ? float(*zoom) : 1.0f);
        }
    } else if (picture.typeId() == QMetaType::QString) {
        setPath(picture.toString(), *photo);
    } else {
        LMLogWarn("a picture that is neither a path nor a picture item is left out");
        return;
    }
    if (frame && frame->type() == BRDElement::PictureType) {
        frame->moveBy(QPointF(0.0, 0.0));
        frame->setEdited(true);
    }
    if (m_rootElement)
        photo->setSnapsToImageRect(m_rootElement->snapsToImageRect());
}

QVariantList BRDView::LM_limitPastedImages(const QVariantList &pictures)
{
    const int count = int(pictures.size());
    if (count < kPicturesThatAsk)
        return pictures;
    LMAlert alert;
    alert.title = LMLocalizedString(QStringLiteral("Confirm Drop of %d images"), count);
    alert.message = LMLocalizedString(QStringLiteral("Are you sure, you want to drop %d images onto this page?"), count);
    alert.defaultButton = LMLocalizedString(QStringLiteral("Ok"));
    alert.alternateButton = LMLocalizedString(QStringLiteral("Cancel"));
    return m_services->runAlert(alert) == LMAlertButton::Default ? pictures : QVariantList();
}
