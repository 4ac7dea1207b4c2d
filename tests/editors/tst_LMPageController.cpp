// The page list beside a multi-page product: selection, the previous and
// next buttons, the row's drawing and the thumbnails.
#include <QtTest>

#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "designview/BRDView.h"
#include "editors/LMImageOfDesignTransformer.h"
#include "editors/LMPageCell.h"
#include "editors/LMPageController.h"
#include "editors/ProductEditorTestSupport.h"
#include "model/product/LMPageModel.h"
#include "renderer/BRRenderer.h"

using namespace producteditortest;

namespace {
// Stands in for the editor that owns the page list. It keeps the reports in order, so tests can
// look at the last one or count them, and it lends out a view that it owns itself.
class RecordingPageDelegate : public LMPageDelegate
{
public:
    void didSelectPage(int page, const BRDElementPtr &design) override { selected << qMakePair(page, design); }
    // The pointer is valid only as long as this delegate lives.
    BRDView *designView() const override { return view.get(); }

    std::unique_ptr<BRDView> view = std::make_unique<BRDView>();
    QList<QPair<int, BRDElementPtr>> selected;
};

// Titles of its own: the second page has none.
class UntitledSecondPage : public LMPageModel
{
public:
    // Replaces the title at index 1 with an empty string and leaves the other pages to the base
    // class.
    QString titleForPage(int index) const override { return index == 1 ? QString() : LMPageModel::titleForPage(index); }
};

// Builds a small tree, root, PhotoCards, Card and Only, and puts a design with the given number of
// pages on the leaf, which is what the controller is given.
BRProductPtr cardWithPages(int pages)
{
    const BRProductPtr group = printstest::group(printstest::node(nullptr, "root"), "PhotoCards");
    const BRProductPtr card = printstest::node(printstest::node(group, "Card"), "Only");
    card->adoptDesign(design(pages));
    return card;
}
} // namespace

class tst_LMPageController : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noSelectionCountsAsTheFirstPage();
    void buttonsAtBothEnds_data();
    void buttonsAtBothEnds();
    void pagingStopsAtTheEnds();
    void emptyTitleShowsEmptyField();
    void rowGeometry_data();
    void rowGeometry();
    void thumbnailsNeedRendererAndProduct();
    void clearingTheListShowsNothing();

private:
    // cleanup() releases these in the reverse order of their creation in init().
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<RecordingPageDelegate> m_delegate;
    std::unique_ptr<LMPageController> m_controller;
    BRProductPtr m_card;
};

void tst_LMPageController::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_delegate = std::make_unique<RecordingPageDelegate>();
    m_controller = std::make_unique<LMPageController>();
    m_controller->setDelegate(m_delegate.get());
    // There is no nib to load here, so the set-up step is called by hand, with the delegate
    // already in place.
    m_controller->awakeFromNib();
    // The card is only prepared here. Each test hands it over itself, because some have to change
    // the page model first.
    m_card = cardWithPages(3);
}

void tst_LMPageController::cleanup()
{
    // The controller holds a plain pointer to the delegate, so it has to go first.
    m_controller.reset();
    m_delegate.reset();
    m_home.reset();
}

void tst_LMPageController::noSelectionCountsAsTheFirstPage()
{
    m_controller->setProduct(m_card);
    QCOMPARE(m_controller->numberOfRowsInTableView(), 3);
    // No row is selected, yet the delegate has been told of page 0 and the title shows it: -1 is
    // treated as the first page.
    QCOMPARE(m_controller->selectedRow(), -1);
    QVERIFY(!m_delegate->selected.isEmpty());
    QCOMPARE(m_delegate->selected.last().first, 0);
    QCOMPARE(m_delegate->selected.last().second, m_controller->pageModel()->designForPage(0));
    QCOMPARE(m_controller->pageTitle()->text(), m_controller->pageModel()->titleForPage(0));
}

void tst_LMPageController::buttonsAtBothEnds_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    // With one page both buttons are off, since row 0 is the first and the last row at once.
    QTest::newRow("one page") << 1 << 0 << false << false;
    QTest::newRow("first of three") << 3 << 0 << false << true;
    QTest::newRow("middle of three") << 3 << 1 << true << true;
    QTest::newRow("last of three") << 3 << 2 << true << false;
}

void tst_LMPageController::buttonsAtBothEnds()
{
    QFETCH(int, pages);
    QFETCH(int, row);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    m_controller->setProduct(cardWithPages(pages));
    QListView *list = m_controller->tableView();
    list->resize(120, 400);
    list->show();
    // The click below needs a list that is laid out and on screen, or visualRect() could not give
    // a usable position.
    QVERIFY(QTest::qWaitForWindowExposed(list));
    // A click on the row, as the user chooses a page.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QCOMPARE(m_controller->selectedRow(), row);
    QCOMPARE(m_controller->previousButton()->isEnabled(), previous);
    QCOMPARE(m_controller->nextButton()->isEnabled(), next);
    QCOMPARE(m_delegate->selected.last().first, row);
}

void tst_LMPageController::pagingStopsAtTheEnds()
{
    m_controller->setProduct(m_card);
    // Going back from "no selection" does nothing; the row stays -1 and does not wrap round to the
    // end.
    m_controller->showPreviousPage();
    QCOMPARE(m_controller->selectedRow(), -1);
    // The first click moves from -1 to row 0, which is the page already shown. Reaching the third
    // page therefore takes three clicks: -1, 0, 1, 2.
    QTest::mouseClick(m_controller->nextButton(), Qt::LeftButton);
    QCOMPARE(m_controller->selectedRow(), 0);
    QTest::mouseClick(m_controller->nextButton(), Qt::LeftButton);
    QTest::mouseClick(m_controller->nextButton(), Qt::LeftButton);
    QCOMPARE(m_controller->selectedRow(), 2);
    QCOMPARE(m_delegate->selected.last().second, m_controller->pageModel()->designForPage(2));
    // Counted before the extra step, to show that a step past the last page sends the delegate no
    // second report.
    const int reports = int(m_delegate->selected.size());
    m_controller->showNextPage();
    QCOMPARE(m_controller->selectedRow(), 2);
    QCOMPARE(m_delegate->selected.size(), reports);
    QTest::mouseClick(m_controller->previousButton(), Qt::LeftButton);
    QCOMPARE(m_controller->selectedRow(), 1);
}

void tst_LMPageController::emptyTitleShowsEmptyField()
{
    // The model is swapped before the product is set, so the titles come from it from the start.
    m_controller->setPageModel(std::make_shared<UntitledSecondPage>());
    m_controller->setProduct(m_card);
    QVERIFY(!m_controller->pageTitle()->text().isEmpty());
    // Two steps are needed, from -1 to 0 and from 0 to 1. The title was not empty before, so the
    // empty field has to come from the second page.
    m_controller->showNextPage();
    m_controller->showNextPage();
    QCOMPARE(m_controller->selectedRow(), 1);
    QCOMPARE(m_controller->pageTitle()->text(), QString());
}

void tst_LMPageController::rowGeometry_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::newRow("100 high at the top") << QRectF(0, 0, 120, 100);
    // The offset and the greater width show that the frame's origin and centre count, while the
    // image size stays the same.
    QTest::newRow("100 high further down") << QRectF(0, 300, 150, 100);
}

void tst_LMPageController::rowGeometry()
{
    QFETCH(QRectF, frame);
    LMPageCell cell;
    QCOMPARE(cell.imageCellSize(), QSizeF(80, 60));
    QVERIFY(!cell.imageCell());
    cell.setTitle("March");
    QImage target(400, 500, QImage::Format_ARGB32);
    QPainter painter(&target);
    // Drawing is what changes the image size from its initial 80 by 60 to 95 by 95 for a frame 100
    // high, so it has to come before the geometry checks.
    cell.drawWithFrame(painter, frame, QImage(), false);
    QCOMPARE(cell.imageCellSize(), QSizeF(95, 95));
    const QSizeF title = cell.titleSize();
    const QRectF image = cell.imageViewFrameForCellFrame(frame, title);
    QCOMPARE(image.size(), QSizeF(95, 95));
    // The image is centred across the frame: (120 - 95) / 2 gives 12.5 for the first row, and (150
    // - 95) / 2 gives 27.5 for the second.
    QCOMPARE(image.x(), frame.x() + (frame.width() - 95) / 2);
    // Image and title are centred as one block. With 100 - 95 only 5 remain, so a title higher
    // than that moves the image above the top of the frame.
    QCOMPARE(image.y(), frame.y() + (frame.height() - 95 - title.height()) / 2);
    const QRectF text = cell.stringRectForCellFrame(frame, title);
    // The title ends 5 above the lower edge: at 95 in the first row and at 395 in the second.
    QCOMPARE(text.bottom(), frame.bottom() - 5);
    QCOMPARE(text.center().x(), frame.center().x());
}

void tst_LMPageController::thumbnailsNeedRendererAndProduct()
{
    const BRDElementPtr page = m_card->design()->element();
    // Registering forgets what was set before.
    LMImageOfDesignTransformer::registerTransformer();
    const LMImageOfDesignTransformer *transformer =
        LMImageOfDesignTransformer::transformerForName(QStringLiteral("ImageOfDesign"));
    QVERIFY(transformer);
    QVERIFY(transformer->transformedValue(QVariant::fromValue(page)).isNull());
    LMImageOfDesignTransformer::setProduct(m_card);
    // A product without a renderer is not enough; both have to be set before a thumbnail is made.
    QVERIFY(transformer->transformedValue(QVariant::fromValue(page)).isNull());
    auto renderer = std::make_unique<BRRenderer>();
    renderer->setDrawsLayout(true);
    // The transformer takes over the renderer; the local pointer is empty afterwards.
    LMImageOfDesignTransformer::setRenderer(std::move(renderer));
    QVERIFY(transformer->transformedValue(QVariant("not a design")).isNull());
    const QImage thumbnail = transformer->transformedValue(QVariant::fromValue(page));
    QVERIFY(!thumbnail.isNull());
    QVERIFY(thumbnail.width() <= 80 && thumbnail.height() <= 60);
    // Name, renderer and product are static, so unregistering has to drop all three.
    LMImageOfDesignTransformer::unregisterTransformer();
    QVERIFY(!LMImageOfDesignTransformer::transformerForName(QStringLiteral("ImageOfDesign")));
    QVERIFY(!LMImageOfDesignTransformer::renderer());
    QVERIFY(!LMImageOfDesignTransformer::product());
}

void tst_LMPageController::clearingTheListShowsNothing()
{
    m_controller->setProduct(m_card);
    const QVariant decoration = m_controller->tableView()->model()->index(0, 0).data(Qt::DecorationRole);
    // Shows that the list had a picture to lose before it is cleared.
    QVERIFY(!decoration.value<QImage>().isNull());
    m_controller->setPageModel(nullptr);
    m_controller->setProduct(nullptr);
    // An update with neither model nor product has to cope with both being null and leave an empty
    // list.
    m_controller->update();
    QCOMPARE(m_controller->numberOfRowsInTableView(), 0);
    QCOMPARE(m_controller->tableView()->model()->rowCount(), 0);
}

QTEST_MAIN(tst_LMPageController)
#include "tst_LMPageController.moc"
