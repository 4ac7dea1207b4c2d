/*
 * Turns a drag over a printed side into layout changes: designViewShouldAddImages asks the side's
 * chooser for a layout, copies it, swaps it in through placeLayout and fills it through
 * fillLayout. The picture list and the photo that follows the mouse are kept between calls, so a
 * drag goes on with the same pictures while the side under it is replaced. Without a new drag or a
 * step key, pictures only change places through Zarn_switchElement.
 */
#include "layouts/QuilletDesigner.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "designview/BRDManipulator.h"
#include "designview/BRDView.h"
#include "designview/LMEventHandler.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/LMImageUseTracker.h"
#include "layouts/LMBookEditorHost.h"
#include "layouts/LMQuilletChoosers.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

namespace {
const QString kImagePathKeyDesigner = QStringLiteral("imagePath");

QString productIDPathOfDesigner(const BRDView &view)
{
    const std::shared_ptr<BRProduct> product = view.currentProduct();
    return product ? product->productIDPath() : QString();
}

// Two photos change pictures, each with its frame's effects and zoom. A new
// picture resets its frame's zoom and effects fit the photo anew, so both
// are read first and the zoom is set last.
template <typename SetPath>
void swapPicturesDesigner(const SetPath &setPath, BRDPhotoElement &a, BRDPhotoElement &b)
{
    BRDElement *frameA = a.parent();
    BRDElement *frameB = b.parent();
    const float zoomA = frameA ? frameA->photoZoom() : 1.0f;
    const float zoomB = frameB ? frameB->photoZoom() : 1.0f;
    auto *pictureA = dynamic_cast<BRDPictureElement *>(frameA);
    auto *pictureB = dynamic_cast<BRDPictureElement *>(frameB);
    // Kept because the first setPath overwrites it: with a showing x and b showing y, a becomes y,
    // and b can get x only from this copy.
    const QString pathA = a.imagePath();
    setPath(b.imagePath(), a);
    setPath(pathA, b);
    // Effects are exchanged only between two picture frames; if either frame is of another kind,
    // none are passed on.
    if (pictureA && pictureB) {
        const QList<BREffectPtr> effects = pictureA->effects();
        pictureA->setEffects(pictureB->effects());
        pictureB->setEffects(effects);
    }
    if (frameA)
        frameA->setPhotoZoom(zoomB);
    if (frameB)
        frameB->setPhotoZoom(zoomA);
}

QString backgroundPathDesigner(const BRDElement &side)
{
    // No background and a background without a path both give an empty string, so a change between
    // these two does not count as a new background.
    const BRDPhotoElementPtr background = side.backgroundPhotoElement();
    return background ? background->imagePath() : QString();
}

// A new layout changes a side only where its old and new frames, texts and
// decorations lie: the binding or white below them and a background picture
// carried over stay. A side without frames and texts also loses its
// automatic-layout badge, and a new background changes it whole.
class SideRedisplayDesigner
{
public:
    // All that is needed of the old side is read here, so the object has to be built before
    // placeLayout runs.
    SideRedisplayDesigner(BRDView &view, BRDElement &side)
        : m_view(view), m_whole(side.childrenWithType(BRDElement::PictureType, true).isEmpty()
                                && side.childrenWithType(BRDElement::LabelType, true).isEmpty()),
          m_background(backgroundPathDesigner(side))
    {
        redisplayContents(side);
    }

    void laidOut(BRDElement &layout)
    {
        // placeLayout has by now handed a filled old background to the layout, so the paths agree
        // and only the contents are redrawn. They differ, for example, when the old side had no
        // background and the layout brings one.
        if (m_whole || backgroundPathDesigner(layout) != m_background)
            m_view.setNeedsDisplayForElement(layout);
        else
            redisplayContents(layout);
    }

private:
    void redisplayContents(BRDElement &side)
    {
        for (const BRDElementPtr &child : side.children()) {
            if (child->type() != BRDElement::PhotoType)
                m_view.setNeedsDisplayForElement(*child);
        }
    }

    BRDView &m_view;
    bool m_whole;
    QString m_background;
};
} // namespace

QuilletDesigner::QuilletDesigner(LMBookEditorHost &host, Flavour flavour) : m_host(host), m_flavour(flavour) {}

QuilletController &QuilletDesigner::controllerFor(const BRDElementPtr &side)
{
    if (m_flavour == Flavour::BookEditor)
        return m_host.quilletControllerForPrintDef(side);
    // A missing side or a parent that is no page leaves page null and ends at the single-page
    // chooser.
    const auto *page = side ? dynamic_cast<const BRDPageElement *>(side->parent()) : nullptr;
    return page && page->isCover() ? m_host.choosers().coverController() : m_host.choosers().singlePageController();
}

void QuilletDesigner::setImagePath(BRDView &view, const QString &path, BRDPhotoElement &photo) const
{
    if (m_flavour == Flavour::BookEditor)
        view.setImagePath(path, photo);
    else
        photo.setImagePath(path);
}

int QuilletDesigner::Zarn_checkKeysOfEvent(const QKeyEvent *event, const BRDView &view)
{
    Q_UNUSED(view)
    switch (LMEventHandler::sharedEventHandler()->currentKeyCodeForEvent(event)) {
    // The caller adds the result to the applied choice, so 0 has to mean that no step was asked
    // for.
    case LMEventHandler::SpaceKeyCode:
        LMLogTrace("keySpace");
        return 1;
    case LMEventHandler::LeftArrowKeyCode:
        LMLogTrace("keyArrowLeft");
        return -1;
    case LMEventHandler::RightArrowKeyCode:
        LMLogTrace("keyArrowRight");
        return 1;
    default:
        return 0;
    }
}

QuilletPictureList QuilletDesigner::Zarn_PhotoDefImagesWithView(const BRDView &view,
                                                                const BRDElementPtr &printDefinition,
                                                                const QStringList &images, bool doingAReplace)
{
    // Both lists last for the whole drag. After the first layout the side already shows the
    // dropped pictures, so a rescan would count them twice: 2 filled photos and 1 dropped picture
    // make 3 entries, but the new side would yield 3 and gain 1 more.
    if (view.quilletShouldAddNew()) {
        m_photoDefImagesOriginal.reset();
        m_photoDefImages.reset();
    }
    if (!m_photoDefImagesOriginal) {
        QList<BRDPhotoElementPtr> filled;
        for (const BRDPhotoElementPtr &photo : printDefinition ? printDefinition->allPhotoElements()
                                                               : QList<BRDPhotoElementPtr>()) {
            if (!photo->imagePath().isEmpty())
                filled.append(photo);
        }
        // An empty list is stored too: the optional then holds a value, and a side that began
        // empty is not searched again during the drag.
        m_photoDefImagesOriginal = filled;
    }
    QuilletPictureList original;
    for (const BRDPhotoElementPtr &photo : *m_photoDefImagesOriginal)
        original.append(photo);
    if (!m_photoDefImages) {
        m_photoDefImages = original;
        if (!doingAReplace || original.isEmpty()) {
            for (const QString &path : images)
                m_photoDefImages->append(QVariantMap{{kImagePathKeyDesigner, path}});
        }
    }
    // With 2 filled photos and 3 dropped paths this gives 5 entries, or the 2 photos on a replace.
    // It is a copy, so the chooser can reorder the caller's list while the kept one stays in its
    // first order.
    return doingAReplace && !original.isEmpty() ? original : *m_photoDefImages;
}

BRDPhotoElementPtr QuilletDesigner::Zarn_switchElement(const BRDPhotoElementPtr &element, BRDView &view,
                                                       QPointF mouse, const QList<BRDPhotoElementPtr> &photos,
                                                       const BRDElementPtr &root)
{
    BRDPhotoElementPtr current = element;
    if (!current)
        return current;
    const std::optional<QTransform> print = view.manipulator()->printTransform();
    // The loop goes on after a swap, with the picture's new place as the current one. If it starts
    // in A and the mouse is where B and C overlap, it moves to B and then to C; A ends with B's
    // picture and B with C's.
    for (const BRDPhotoElementPtr &other : photos) {
        BRDElement *frame = other->parent();
        if (other == current || !frame)
            continue;
        QRectF rect = view.renderer()->drawingRectForElement(*frame, root.get(), view);
        // The renderer's rectangles lie below the printed side; the mouse is in the view.
        if (print)
            rect = print->mapRect(rect);
        if (!rect.contains(mouse))
            continue;
        swapPicturesDesigner([&](const QString &path, BRDPhotoElement &photo) { setImagePath(view, path, photo); },
                             *current, *other);
        // The preview mark travels with the dragged picture: the photo it leaves takes over the
        // other's mark, and the one it enters is set.
        current->setPreview(other->isPreview());
        other->setPreview(true);
        if (BRDElement *from = current->parent())
            view.setNeedsDisplayForElement(*from);
        view.setNeedsDisplayForElement(*frame);
        current = other;
    }
    return current;
}

bool QuilletDesigner::placeLayout(BRDView &view, const BRDElementPtr &side, const BRDElementPtr &layout)
{
    const std::shared_ptr<BRBook> book = m_host.book();
    const auto page = side ? std::dynamic_pointer_cast<BRDPageElement>(side->parent() ? side->parent()->shared_from_this()
                                                                                       : BRDElementPtr())
                           : nullptr;
    const auto print = std::dynamic_pointer_cast<BRDPrintElement>(layout);
    if (!page && m_flavour == Flavour::ProductEditor)
        LMLogError("Print def parent is no page!");
    // The null checks come first because the last argument uses page; it tells the book whether
    // this is the page's left side. Selection, background and page are changed only after this
    // succeeds.
    const bool fitted = book && page && print && book->recalcLayout(print, page, page->leftPrintElement() == side);
    // A layout the book refuses is no layout: the side stays as it is.
    if (!fitted) {
        LMLogError("the automatic layout could not be fitted to its page side; the side keeps its layout");
        return false;
    }
    // The selection may lie in the side that is about to leave the page. The caller selects the
    // new layout once it is filled.
    if (view.selectedElement())
        view.selectElement(nullptr);
    if (m_flavour == Flavour::BookEditor)
        m_host.selectPrintDef(nullptr);
    // Taken before the swap, so that the use tracker counts it on the new side.
    if (const BRDPhotoElementPtr background = side->backgroundPhotoElement(); background && !background->isEmpty())
        layout->setBackgroundPhotoElement(background);
    // page is set here, since fitted requires it. The old side is out of the page afterwards, but
    // the caller's pointer keeps it for fillLayout, which still reads its texts.
    if (m_flavour == Flavour::BookEditor)
        photoelementsupport::replaceChild(*LMImageUseTracker::sharedTracker(), side, layout,
                                          productIDPathOfDesigner(view));
    else
        page->replaceChild(side, layout);
    return true;
}

void QuilletDesigner::fillLayout(BRDView &view, const BRDElementPtr &side, const BRDElementPtr &layout,
                                 const QuilletPictureList &pictures)
{
    const QList<BRDPhotoElementPtr> frames = layout->allPhotoElements();
    // Picture i goes into frame i, as bestLayoutForImages has put the list in frame order. An
    // empty slot matches no branch below, so its frame keeps what the layout gave it.
    for (qsizetype i = 0; i < pictures.size() && i < frames.size(); ++i) {
        const BRDPhotoElementPtr &photo = frames.at(i);
        const QuilletPicture &picture = pictures.at(i);
        if (const auto *item = std::get_if<QVariantMap>(&picture)) {
            view.fillPhoto(*item, photo, m_flavour == Flavour::BookEditor);
            photo->setPreview(true);
            // The first dropped picture in frame order follows the mouse, not the first one
            // dropped: if the chooser puts P and Q into frames 2 and 0, Q is taken. The caller has
            // cleared the member before, so a photo of the previous layout does not block this.
            if (!m_toMoveToMouse)
                m_toMoveToMouse = photo;
        } else if (const auto *old = std::get_if<BRDPhotoElementPtr>(&picture); old && *old) {
            // The old photo keeps its crop, zoom and effects in its new frame.
            setImagePath(view, (*old)->imagePath(), *photo);
            BRDElement *from = (*old)->parent();
            BRDElement *to = photo->parent();
            if (from && to) {
                auto *fromPicture = dynamic_cast<BRDPictureElement *>(from);
                auto *toPicture = dynamic_cast<BRDPictureElement *>(to);
                if (fromPicture && toPicture)
                    toPicture->setEffects(fromPicture->effects());
                to->setPhotoZoom(from->photoZoom());
            }
            // Effects fit the photo anew, so the crop comes after them.
            photo->setCenter((*old)->center());
            const QSize shown = (*old)->image().size();
            if (!shown.isEmpty())
                photo->setDisplayImageSize(QSizeF(shown));
            photo->setVisibleImageRect((*old)->visibleImageRect());
            photo->setPreview(false);
        } else if (const auto *image = std::get_if<std::shared_ptr<BRImage>>(&picture); image && *image) {
            setImagePath(view, (*image)->path(), *photo);
        }
    }
    // The side's texts survive only where the new layout brings none.
    if (layout->childrenWithType(BRDElement::LabelType, true).isEmpty()) {
        // Copies are added because the originals still belong to the old side. A single label in
        // the layout, even an empty one, keeps all of these out.
        for (const BRDElementPtr &text : side->childrenWithType(BRDElement::LabelType, true)) {
            if (!text->isEmpty())
                layout->addChild(text->copy());
        }
    }
}

bool QuilletDesigner::designViewShouldAddImages(BRDView &view, const QStringList &images, QPointF point,
                                                const BRDElementPtr &pastedTo,
                                                std::optional<QList<BRDPhotoElementPtr>> &photoElements)
{
    Q_UNUSED(photoElements)
    const BRDElementPtr side = pastedTo;
    if (!side || side->type() != BRDElement::PrintType)
        return true;
    // 1. and 2. Find the layout applied and whether a new one is to be added.
    QuilletController &chooser = controllerFor(side);
    // With choice 0 applied, the right arrow asks for 1, and the left arrow for -1, which
    // bestLayoutForImages replaces with the number of the worst layout. The corrected number is
    // saved, so the next step counts from it.
    int choice = chooser.appliedLayoutForTarget(side);
    bool apply = false;
    if (view.quilletShouldAddNew()) {
        m_toMoveToMouse.reset();
        apply = true;
    } else if (const int step = Zarn_checkKeysOfEvent(nullptr, view)) {
        choice += step;
        apply = true;
    }
    // 3. and 4. Choose the layout that suits the pictures.
    QuilletPictureList pictures = Zarn_PhotoDefImagesWithView(view, side, images, false);
    std::shared_ptr<const BRDElement> chosen;
    if (apply) {
        m_toMoveToMouse.reset();
        chosen = chooser.bestLayoutForImages(pictures, choice);
    }
    // The chooser's layouts serve every side: the side gets a copy of its own.
    const BRDElementPtr layout = chosen ? chosen->copy() : nullptr;
    // 5. Where the side changes is known only while it is still in its page.
    std::optional<SideRedisplayDesigner> redisplay;
    if (layout)
        redisplay.emplace(view, *side);
    if (layout && placeLayout(view, side, layout)) {
        redisplay->laidOut(*layout);
        // Choices are kept per element and the side has just been replaced, so the entry moves to
        // the new element; the next step then starts from it.
        chooser.removeLayoutForTarget(side);
        chooser.saveAppliedLayout(choice, layout);
        const QList<BRDPhotoElementPtr> frames = layout->allPhotoElements();
        // The list may carry empty slots, so its size is the number of places needed, not of real
        // pictures. The caller gets false before any frame is filled.
        if (frames.isEmpty() || frames.size() < pictures.size()) {
            LMLogWarn("the automatic layout has %d frames for %d pictures", int(frames.size()), int(pictures.size()));
            return false;
        }
        fillLayout(view, side, layout, pictures);
        m_host.selectPrintDef(layout);
        // After a step the dragged picture may have landed away from the mouse, so it is moved at
        // once. On a new drag it stays in the frame the chooser found for it.
        if (!view.quilletShouldAddNew())
            m_toMoveToMouse = Zarn_switchElement(m_toMoveToMouse, view, point, frames, view.rootElement());
        return true;
    }
    // 6. Switch the element under the mouse.
    if (apply && view.quilletShouldAddNew())
        return true;
    m_toMoveToMouse = Zarn_switchElement(m_toMoveToMouse, view, point, side->allPhotoElements(), view.rootElement());
    return true;
}
