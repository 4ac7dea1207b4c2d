#pragma once

#include "DesignViewTestSupport.h"
#include "../helpers/ScriptedAlertPresenter.h"

#include "designer/BREffect.h"
#include "designer/BREffectGroup.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDPasteboard.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "model/product/BRProduct.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QUrl>

namespace droptest {

// An inner spread of 400 × 200 mm: a left and a right side of 200 × 200 mm.
inline BRDElementPtr innerSpread(const QString &left = {}, const QString &right = {})
{
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="200" client_v_center="100" client_h_size="400" client_v_size="200">
<print_def client_h_center="100" client_v_center="100" client_h_size="200" client_v_size="200" tag="1">%1</print_def>
<print_def client_h_center="300" client_v_center="100" client_h_size="200" client_v_size="200" tag="2">%2</print_def></page_def>)")
                               .arg(left, right)
                               .toUtf8();
    return renderertest::design(xml);
}

// An effect whose picture has a fixed aspect ratio, as a lab decoration's variant has.
class RatioEffect : public BREffect
{
public:
    RatioEffect(const QString &name, double ratio) : m_ratio(ratio) { setName(name); }
    double effectImageRatioForImageSize(QSizeF) const override { return m_ratio; }

private:
    double m_ratio;
};

// A decoration inventory of one group "Frames" with a wide and a tall
// variant, and a plain effect "Shadow". Registered while it lives.
class FakeInventory : public BRDEffectInventory
{
public:
    FakeInventory()
    {
        wide = std::make_shared<RatioEffect>(QStringLiteral("Frames wide"), 2.0);
        tall = std::make_shared<RatioEffect>(QStringLiteral("Frames tall"), 0.5);
        shadow = std::make_shared<RatioEffect>(QStringLiteral("Shadow"), 1.0);
        group = std::make_shared<BREffectGroup>();
        group->setName(QStringLiteral("Frames"));
        group->insertEffect(wide, 0);
        group->insertEffect(tall, 1);
    }
    BREffectPtr effectForName(const QString &name) const override
    {
        for (const BREffectPtr &effect : {wide, tall, shadow}) {
            if (effect->name() == name)
                return effect;
        }
        return nullptr;
    }
    BREffectGroupPtr effectGroupForName(const QString &name) const override
    {
        return name == group->name() ? group : nullptr;
    }
    BREffectPtr wide, tall, shadow;
    BREffectGroupPtr group;
};

class InventoryRegistration
{
public:
    InventoryRegistration() : inventory(std::make_shared<FakeInventory>())
    {
        BRDPictureElement::setEffectInventory(inventory);
    }
    ~InventoryRegistration() { BRDPictureElement::setEffectInventory(nullptr); }
    std::shared_ptr<FakeInventory> inventory;
};

// Pasteboards as the grid, a file manager, the effect picker and the side panel write them.
inline QMimeData *picturePasteboard(const QStringList &paths)
{
    auto *data = new QMimeData;
    designpasteboard::setPropertyList(*data, designpasteboard::PictureType, QVariant(paths));
    return data;
}

inline QMimeData *filePasteboard(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

inline QMimeData *dictionaryPasteboard(const QString &type, const QVariant &value)
{
    auto *data = new QMimeData;
    designpasteboard::setPropertyList(*data, type, value);
    return data;
}

// A drag over the view as the platform delivers it, one event at a time;
// each answer is the view's operation number.
class DragSession
{
public:
    DragSession(BRDView *view, QMimeData *data) : m_view(view), m_data(data) {}

    int enter(QPointF point)
    {
        QDragEnterEvent event(point.toPoint(), Qt::CopyAction, m_data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view, &event);
        return event.isAccepted() ? m_view->lastDragOperation() : 0;
    }
    int move(QPointF point)
    {
        QDragMoveEvent event(point.toPoint(), Qt::CopyAction, m_data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view, &event);
        return event.isAccepted() ? m_view->lastDragOperation() : 0;
    }
    bool drop(QPointF point)
    {
        QDropEvent event(point, Qt::CopyAction, m_data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(m_view, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QApplication::sendEvent(m_view, &event);
    }
    // Enter and move at the point, then drop there.
    bool dropAt(QPointF point)
    {
        enter(point);
        move(point);
        return drop(point);
    }
    QMimeData *data() const { return m_data.get(); }

private:
    BRDView *m_view;
    std::unique_ptr<QMimeData> m_data;
};

inline int useCount(const BRDView &view, const QString &path)
{
    const std::shared_ptr<BRProduct> product = view.currentProduct();
    return LMImageUseTracker::sharedTracker()->useCountForKey(
        LMImageUseTracker::keyForProduct(product ? product->productIDPath() : QString(), path));
}

inline QString photoPath(const BRDElementPtr &frame)
{
    const auto photo = frame ? std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement()) : nullptr;
    return photo ? photo->imagePath() : QString();
}

// Gives the frame its picture as the view does, so that the use counts know it.
inline void fill(BRDView &view, const BRDElementPtr &frame, const QString &path)
{
    frame->createPhotoElements();
    view.setImagePath(path, *std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement()));
}

inline QPointF centreOf(const designviewtest::ViewHarness &harness, const BRDElementPtr &element)
{
    return harness.shown(harness.rectOf(element).center());
}

} // namespace droptest
