// The binding pictures composed from the book's own cover: the flaps
// ("virtual:wings") and the inside of the cover board with the printed cover
// wrapped around its edges ("virtual:cover").
#include "layouts/BookBindingImagesController.h"

#include <cmath>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "images/LMShadowBlur.h"
#include "layouts/LMBindingImageView.h"
#include "renderer/BRRenderer.h"

using namespace bookbinding;

namespace {

double bookVirtualNumber(const LMBindingImageEntry &entry, const QString &key, bool *found)
{
    bool ok = false;
    const double value = entry.attributes.value(key).toString().toDouble(&ok);
    *found = ok && std::isfinite(value);
    return *found ? value : 0.0;
}

// The picture and its shadow, drawn under it at the entry's offset (as on paper).
void bookVirtualDrawWithShadow(QPainter &painter, const QImage &picture, const bindingImageDrawingInfo &info, double s)
{
    if (!info.shadow) {
        painter.drawImage(0, 0, picture);
        return;
    }
    const QImage shadow = shadowblur::shadowFromAlpha(picture, info.shadowBlur, Qt::black, info.shadowOpacity);
    painter.drawImage(QPointF(info.shadowOffset.width() * s, -info.shadowOffset.height() * s), shadow);
    painter.drawImage(0, 0, picture);
}

} // namespace

QSizeF BookBindingImagesController::wrapWidthsForEntry(const LMBindingImageEntry &entry, QSizeF coverSize,
                                                       QSizeF elementSize)
{
    bool hasX = false;
    bool hasY = false;
    const double wx = bookVirtualNumber(entry, QStringLiteral("wrap_x"), &hasX);
    const double wy = bookVirtualNumber(entry, QStringLiteral("wrap_y"), &hasY);
    const double mean = std::max(5.0, ((coverSize.width() - elementSize.width()) / 2
                                       + (coverSize.height() - elementSize.height()) / 2) / 2);
    return {hasX ? wx : mean, hasY ? wy : mean};
}

namespace {

// Everything the wrapped picture is made of, copied from the book on the
// drawing thread: the maker runs later, perhaps on a worker, while the
// customer goes on editing the book.
struct BookVirtualPlan
{
    BRDElementPtr cover;
    QSizeF coverSize;
    double s = 0.0;
    bool largePreview = false;
    bool showsCutAreas = false;
    bool wrapsCover = false;
    bool wings = false;
    QSize pictureSize;
    QRectF frontWing;
    QRectF backWing;
    // Millimetres the wing pieces lose above and below their cut areas.
    QPointF frontTrim;
    QPointF backTrim;
    bool trimsWings = false;
    QSizeF wrap;
    bindingImageDrawingInfo shadow;
    bool dumps = false;
};

QPointF bookVirtualTrim(const BRDElementPtr &area)
{
    const auto *cut = dynamic_cast<const BRDCutAreaElement *>(area.get());
    return cut ? QPointF(cut->topDistance(), cut->bottomDistance()) : QPointF();
}

QImage bookVirtualMake(const BookVirtualPlan &plan, QImage *rendered)
{
    const double s = plan.s;
    const QSizeF coverSize = plan.coverSize;
    // 1. The cover, rendered as the drawing renderer draws.
    BRRenderer renderer;
    renderer.setDrawsLargePreview(plan.largePreview);
    renderer.setDrawsCutAreas(plan.showsCutAreas);
    renderer.setDrawsEmptyElements(false);
    renderer.setScalesBackgroundImages(true);
    // Drawn once into a cached picture that no later preview load would
    // refresh: the cover's pictures are waited for (on a cache miss only).
    renderer.setLoadsPicturesSynchronously(true);
    const QImage rendering = renderer.imageOfDesign(plan.cover, QSizeF(coverSize.width() * s, coverSize.height() * s),
                                                    nullptr, float(s));
    if (rendering.isNull())
        return {};
    *rendered = rendering;

    // 2. Start from a clear picture.
    QImage picture = shadowblur::transparentImage(plan.pictureSize);
    if (picture.isNull())
        return {};
    const double pw = picture.width();
    QImage pieces = shadowblur::transparentImage(picture.size());
    QPainter painter(&pieces);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto copy = [&painter, &rendering](const QRectF &source, const QRectF &target) {
        painter.drawImage(target, rendering, source);
    };

    if (!plan.wrapsCover || plan.wings) {
        // The wing pieces, front at the left edge and back at the right.
        QRectF front(plan.frontWing.topLeft() * s, plan.frontWing.size() * s);
        QRectF back(plan.backWing.topLeft() * s, plan.backWing.size() * s);
        QRectF frontTarget(0, 0, front.width(), front.height());
        QRectF backTarget(pw - back.width(), 0, back.width(), back.height());
        if (plan.trimsWings) {
            const auto trim = [s](QRectF &source, QRectF &target, QPointF topAndBottom) {
                const double down = topAndBottom.y() * s;
                const double less = (topAndBottom.x() + topAndBottom.y()) * s;
                source.adjust(0, down, 0, down - less);
                target.adjust(0, down, 0, down - less);
            };
            trim(front, frontTarget, plan.frontTrim);
            trim(back, backTarget, plan.backTrim);
        }
        copy(front, frontTarget);
        copy(back, backTarget);
    } else {
        // 3. to 5. Side strips of the cover's edges, front to the left.
        const double wx = plan.wrap.width();
        const double wy = plan.wrap.height();
        const double sh = coverSize.height() * s;
        const double p = (wx > 0 ? wx : coverSize.width() + wx) * s;
        const QRectF front(wx > 0 ? (coverSize.width() - wx) * s : -wx * s, 0, p, sh);
        const QRectF back(0, 0, p, sh);
        copy(front, QRectF(0, 0, p, sh));
        copy(back, QRectF(pw - p, 0, p, sh));
        // 6. The turn-ins along the top and bottom, mirrored left to right,
        // meeting the side strips in mitred corners.
        const double c = coverSize.width() * s;
        const double t = wy > 0 ? wy * s : (coverSize.height() + wy) * s;
        const double u = wy > 0 ? (coverSize.height() - wy) * s : -wy * s;
        painter.save();
        painter.setTransform(QTransform(-1, 0, 0, 1, pw, 0));
        QPainterPath clip;
        clip.addPolygon(QPolygonF({QPointF(0, 0), QPointF(p, t), QPointF(c - p, t), QPointF(c, 0)}));
        clip.closeSubpath();
        clip.addPolygon(QPolygonF({QPointF(0, u + t), QPointF(p, u), QPointF(c - p, u), QPointF(c, u + t)}));
        clip.closeSubpath();
        painter.setClipPath(clip);
        copy(QRectF(0, u, c, t), QRectF(0, u, c, t));
        copy(QRectF(0, 0, c, t), QRectF(0, 0, c, t));
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(211, 211, 211), 1));
        painter.drawPath(clip);
        painter.restore();
    }
    painter.end();
    {
        QPainter layer(&picture);
        bookVirtualDrawWithShadow(layer, pieces, plan.shadow, s);
    }
    return picture;
}

} // namespace

std::function<QImage()> BookBindingImagesController::virtualImageMakerForEntry(const LMBindingImageEntry &entry,
                                                                              const bindingImageDrawingInfo &info,
                                                                              QSize *size)
{
    const BRBook *book = info.book;
    if (!book)
        return {};
    const BRDPageElementPtr cover = book->coverPageElement();
    if (!cover)
        return {};
    const BRDPrintElementPtr print = cover->doubleSidedPrintElement();
    auto plan = std::make_shared<BookVirtualPlan>();
    plan->coverSize = print ? print->size() : cover->size();
    const QSizeF coverSize = plan->coverSize;
    const QRectF q = info.rendererRect;
    if (coverSize.width() <= 0 || coverSize.height() <= 0)
        return {};
    const double s = std::max(q.height() / coverSize.height(), q.width() / coverSize.width());
    if (!std::isfinite(s) || s <= 0 || coverSize.width() * s > kMaximumComposedSide
        || coverSize.height() * s > kMaximumComposedSide)
        return {};
    plan->s = s;
    plan->wrapsCover = entry.name() == kVirtualCover;
    if (!plan->wrapsCover && entry.name() != kVirtualWings) {
        LMLogWarn("unknown virtual binding image %@", entry.name());
        return {};
    }

    // 1. How the drawing renderer would draw the cover.
    BRPreferences *preferences = BRPreferences::preferences();
    const bool rendererCutAreas = info.renderer ? info.renderer->drawsCutAreas() : true;
    plan->largePreview = info.largePreview;
    if (plan->wrapsCover) {
        if (info.largePreview)
            plan->showsCutAreas = preferences->boolForCompanyKey(LMPreviewShowsWingCutAreas);
        else if (preferences->boolForCompanyKey(LMEditorHidesWingCutAreas))
            plan->showsCutAreas = false;
        else
            plan->showsCutAreas = preferences->boolForCompanyKey(LMEditorColorizesWingCutAreas) || rendererCutAreas;
    } else {
        plan->showsCutAreas = !info.largePreview && preferences->boolForCompanyKey(LMEditorColorizesWingCutAreas)
            && rendererCutAreas;
    }

    // 2. The picture's size, and what its pieces are cut from.
    const QSizeF withoutWings = book->coverSizeWithoutWings();
    plan->wings = book->hasWings();
    const QSizeF pictureSize = plan->wings ? withoutWings * s : (plan->wrapsCover ? coverSize * s : withoutWings * s);
    plan->pictureSize =
        QSize(std::max(1, int(std::ceil(pictureSize.width()))), std::max(1, int(std::ceil(pictureSize.height()))));
    if (!plan->wrapsCover || plan->wings) {
        plan->frontWing = book->frontWingRect();
        plan->backWing = book->backWingRect();
        plan->trimsWings = plan->wrapsCover && !plan->showsCutAreas;
        plan->frontTrim = bookVirtualTrim(info.frontCutArea);
        plan->backTrim = bookVirtualTrim(info.backCutArea);
    } else {
        plan->wrap = wrapWidthsForEntry(entry, coverSize, info.element ? info.element->size() : coverSize);
    }
    plan->shadow.shadow = info.shadow;
    plan->shadow.shadowBlur = info.shadowBlur;
    plan->shadow.shadowOpacity = info.shadowOpacity;
    plan->shadow.shadowOffset = info.shadowOffset;
    plan->dumps = preferences->boolForCompanyKey(BRBookBindingImagesControllerDumpsCover) && q.width() > 50;
    // A view that composes later renders on a worker while the customer
    // goes on editing: it gets a copy of the cover of its own. In place the
    // cover itself is drawn, with the pictures it has already loaded (a
    // copy loads them anew, which takes ten times as long).
    const bool later = info.view && info.view->composesBindingImagesLater();
    plan->cover = later ? cover->copy() : cover;
    *size = plan->pictureSize;
    return [this, plan] {
        QImage rendered;
        const QImage picture = bookVirtualMake(*plan, &rendered);
        // 7. Keep the pictures for inspection when asked.
        if (plan->dumps && !picture.isNull()) {
            dumpImage(rendered, QStringLiteral("bbic-cover.tiff"));
            dumpImage(picture, QStringLiteral("bbic-wrap.tiff"));
        }
        return picture;
    };
}

QImage BookBindingImagesController::virtualImageForEntry(const LMBindingImageEntry &entry,
                                                         const bindingImageDrawingInfo &info)
{
    QSize size;
    const std::function<QImage()> make = virtualImageMakerForEntry(entry, info, &size);
    return make ? make() : QImage();
}
