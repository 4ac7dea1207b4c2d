/*
 * Builds a book of known shape and puts recorders where the book views call out to the rest of the
 * program. The recorders paint nothing, give fixed or settable answers and write down what
 * arrived, so a test sets an answer, works a view and compares the log. The binding recorder
 * installs itself through a static setter and withdraws when destroyed, while the two delegates do
 * not register themselves and have to be given to a view. ViewWindow supplies the scroll area such
 * a view sits in.
 */
#pragma once

#include "designview/DesignViewTestSupport.h"
#include "documents/DocumentsTestSupport.h"

#include "designer/BRDPrintElement.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"

#include <QScrollArea>

namespace editorstest {

// The demo photo book grown to twelve spreads after the cover, spread 5 a
// double page spanning both sides.
inline BRBookPtr fixtureBook(const QString &folder)
{
    const BRBookPtr book = documentstest::demoBook(folder + QStringLiteral("/pictures"), 4);
    if (!book)
        return nullptr;
    // Thirteen pages are the cover and twelve spreads. Every turn inserts a fresh copy of the
    // default inner page, so no two places share one page object; the index passed is that of the
    // last page at that moment, 7 for a book of eight. A book already at thirteen or more is left
    // as it is.
    while (book->pages().size() < 13)
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    const BRDPageElementPtr page = book->pageAtIndex(5);
    const QSizeF size = page->size();
    // The sides have to go before the double page is added, or they would lie on the page together
    // with it. Each index is looked up anew because a removal shifts the children behind it.
    for (const BRDElementPtr &side : page->childrenWithType(BRDElement::PrintType, false))
        page->removeChildAtIndex(page->indexOfElement(side.get()));
    const BRDPrintElementPtr spread = BRDPrintElement::create();
    spread->setType(BRDElement::PrintType);
    spread->setPagePosition(BRDPrintElement::DoubleSided);
    spread->setSize(size);
    // The element is placed by its centre: on a page of 400 by 200 that is (200, 100), and with
    // the page's full size it reaches from edge to edge.
    spread->setCenter(QPointF(size.width() / 2.0, size.height() / 2.0));
    page->addChild(spread);
    return book;
}

// Every call of the binding-image controller the book views make beyond the
// renderer's hooks, by name; nothing is drawn.
class CountingBindingCalls : public BRDBookBindingCalls
{
public:
    // The destructor sets no controller at all rather than the one before, so two of these cannot
    // be nested: the inner one's end would leave the outer one without calls.
    CountingBindingCalls() { BRDBookViewCommon::setBindingCalls(this); }
    ~CountingBindingCalls() override { BRDBookViewCommon::setBindingCalls(nullptr); }

    bool hasInsideCoverBindingImageForElement(const BRDElement &, const LMBindingImageView &) override
    {
        calls << QStringLiteral("hasInsideCover");
        return hasImages;
    }
    bool hasOverlayCoverBindingImageForElement(const BRDElement &, const LMBindingImageView &) override
    {
        calls << QStringLiteral("hasOverlayCover");
        return false;
    }
    bool drawInsideCoverBindingImageForElement(QPainter &, const BRDElement &, const LMBindingImageView &,
                                               const QRectF &rect, const QRectF &) override
    {
        calls << QStringLiteral("drawInsideCover");
        // Of the two rectangles passed, only the first is kept. The answer is true although
        // nothing was painted, so the view carries on as after a real drawing.
        insideCoverRects << rect;
        return true;
    }
    bool drawOverlayCoverBindingImageForElement(QPainter &, const BRDElement &, const LMBindingImageView &,
                                                const QRectF &, const QRectF &) override
    {
        calls << QStringLiteral("drawOverlayCover");
        return true;
    }
    void flushImageCache() override { calls << QStringLiteral("flushImageCache"); }
    void flushImageCacheForInsideCover() override { calls << QStringLiteral("flushImageCacheForInsideCover"); }

    // Compares whole entries, so "flushImageCache" does not count "flushImageCacheForInsideCover".
    int count(const QString &name) const { return int(calls.count(name)); }

    QStringList calls;
    QList<QRectF> insideCoverRects;
    // Governs the inside cover only; the overlay question is answered with false whatever this
    // says.
    bool hasImages = true;
};

// The book editor as the spread editor sees it: every call, one line each.
class RecordingBookDelegate : public BRDBookViewDelegate
{
public:
    QString className() const override { return QStringLiteral("BookDisplay"); }
    // Follows the product field: while it is null, the delegate passes for one that does not
    // answer the question.
    bool answersSelectedProduct() const override { return product != nullptr; }
    std::shared_ptr<BRProduct> selectedProduct() const override { return product; }
    void bookViewChangedBounds(BRDBookView &) override { log << QStringLiteral("bookViewChangedBounds"); }
    void bookViewReceivedMouseUpEvent(BRDBookView &) override { log << QStringLiteral("bookViewReceivedMouseUpEvent"); }
    void applyNextLayoutToSelectedPrintDef() override { log << QStringLiteral("applyNextLayout"); }
    void applyPreviousLayoutToSelectedPrintDef() override { log << QStringLiteral("applyPreviousLayout"); }
    bool isBookDisplay() const override { return true; }
    void removeBackground() override { log << QStringLiteral("removeBackground"); }
    void didManipulateElement(BRDView &, const BRDElementPtr &) override
    {
        log << QStringLiteral("didManipulateElement");
    }

    QStringList log;
    std::shared_ptr<BRProduct> product;
};

// The book editor as the page list sees it.
class RecordingListDisplay : public BRBookListViewDelegate
{
public:
    void bookListViewSelectedPageAtIndex(int index, bool right) override
    {
        log << QStringLiteral("selected %1 %2").arg(index).arg(right ? "right" : "left");
    }
    bool bookListViewMovePageAt(int source, int destination, bool doubleSided) override
    {
        // The flag is written as 1 or 0: page 3 moved to 7 as a single side gives "movePage 3 7
        // 0". The answer true reports a move that was not made here, so the book's page order
        // stays as it was.
        log << QStringLiteral("movePage %1 %2 %3").arg(source).arg(destination).arg(doubleSided);
        return true;
    }
    bool bookListViewMovePrintDefOfPage(int source, int position, int destination, bool right) override
    {
        log << QStringLiteral("moveSide %1 %2 %3 %4").arg(source).arg(position).arg(destination).arg(right);
        return true;
    }
    const QObject *bookView() const override { return spreadEditor; }

    QStringList log;
    const QObject *spreadEditor = nullptr;
};

// A view in a scroll area, shown, as the book editor's window holds it.
template<typename View>
struct ViewWindow
{
    explicit ViewWindow(QSize viewport, QSize viewSize)
    {
        // Without this the scroll area would stretch the view to its viewport, and viewSize would
        // be lost. At a fixed size, a view of 1000 in a viewport of 400 really scrolls.
        area.setWidgetResizable(false);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(viewport);
        view = new View;
        view->resize(viewSize);
        // The scroll area takes ownership, so the view is deleted with it and the test must not
        // delete it.
        area.setWidget(view);
        area.show();
    }
    QScrollArea area;
    View *view = nullptr;
};

} // namespace editorstest
