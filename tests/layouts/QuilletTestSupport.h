/*
 * Fixtures for tests that run a QuilletDesigner over a real spread view. SpreadHost stands on both
 * sides: the designer asks it for the book, view, selection and choosers, and the view reports to
 * it as its delegate. A request to add pictures therefore goes from the view to the host, which
 * logs it and passes it to the designer, whose answers come back through the host's overrides.
 * FakeKeyboard supplies held keys through the shared event handler, so it affects whatever asks
 * that handler while it lives.
 */
#pragma once

#include "designview/DropTestSupport.h"
#include "documents/DocumentsTestSupport.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designview/LMEventHandler.h"
#include "layouts/LMBookEditorHost.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/LMResourceManager.h"
#include "layouts/QuilletDesigner.h"
#include "model/protocol/LMProductModel.h"

#include <QSet>

namespace quillettest {

// Held keys as the test says.
class FakeKeyboard : public LMKeyboardState
{
public:
    // Installs itself process-wide for its lifetime. The destructor sets null instead of an
    // earlier state, so two of these must not overlap.
    FakeKeyboard() { LMEventHandler::sharedEventHandler()->setKeyboardState(this); }
    ~FakeKeyboard() override { LMEventHandler::sharedEventHandler()->setKeyboardState(nullptr); }
    bool isKeyHeld(int key) const override { return held.contains(key); }
    QSet<int> held;
};

// The book editor's part around a real spread view: the book, the view's
// selection as the selected printed side, the choosers fed from the book's
// package, and the view's question before pictures forwarded to the designer.
class SpreadHost : public LMBookEditorHost, public designviewtest::RecordingDelegate
{
public:
    // The book may be null, which leaves the choosers unfed, but the view is dereferenced here and
    // must exist.
    SpreadHost(const BRBookPtr &book, BRDView *view) : m_book(book), m_view(view), designer(*this)
    {
        product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath);
        if (book && book->resourceManager())
            m_choosers.feedFromResourceManager(*book->resourceManager());
        view->setDelegate(this);
    }

    std::shared_ptr<BRBook> book() const override { return m_book; }
    BRDView *bookView() const override { return m_view; }
    BRDElementPtr selectedPrintDef() const override { return m_selectedPrintDef; }
    void selectPrintDef(const BRDElementPtr &printDefinition) override
    {
        // Recorded before the view is told, so a callback during the selection already sees the
        // new side. A null clears this record but leaves the view's own selection alone.
        m_selectedPrintDef = printDefinition;
        if (printDefinition)
            m_view->selectElement(printDefinition);
    }
    int indexOfPage() const override { return pageIndex; }
    std::shared_ptr<BRProduct> currentProduct() const override { return product; }
    void redisplaySpreadView() override { m_view->setNeedsDisplay(); }
    void redisplayPageList() override { ++pageListRedisplays; }
    void setOptionsProduct(const std::shared_ptr<BRBookProduct> &chosen) override { optionsProduct = chosen; }
    LMQuilletChoosers &choosers() override { return m_choosers; }

    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override
    {
        // Logged before forwarding, so this entry precedes whatever the designer causes to be
        // logged.
        log << QStringLiteral("shouldAddImages %1").arg(images.size());
        return designer.designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    }

    int pageIndex = 1;
    int pageListRedisplays = 0;
    std::shared_ptr<BRBookProduct> optionsProduct;

private:
    BRBookPtr m_book;
    BRDView *m_view;
    BRDElementPtr m_selectedPrintDef;
    LMQuilletChoosers m_choosers;

public:
    // Declared last because members are built in declaration order: the designer gets a reference
    // to this host, whose book, view and choosers then already exist. It is also destroyed before
    // them.
    QuilletDesigner designer;
};

// The filled photos of a printed side, by picture path.
inline QHash<QString, BRDPhotoElementPtr> filledPhotosOf(const BRDElementPtr &side)
{
    // Keyed by path, so two photos with the same picture leave one entry, the later one. A null
    // side gives an empty hash.
    QHash<QString, BRDPhotoElementPtr> photos;
    for (const BRDPhotoElementPtr &photo : side ? side->allPhotoElements() : QList<BRDPhotoElementPtr>()) {
        if (!photo->imagePath().isEmpty())
            photos.insert(photo->imagePath(), photo);
    }
    return photos;
}

} // namespace quillettest
