// The second product editor on the DODI demo edition, opened the only ways
// it can be, through the application controller's showEditorForProduct and
// showEditorForItem: the desk calendar filled with pictures of the browser,
// collage mode switched on and the start month changed; the Softcover book
// with its styles drawer opened, filled and saved through the save panel,
// then opened by the photo book editor with the same pages and pictures.
#include <QtTest>

#include <QCryptographicHash>
#include <QListWidget>
#include <QPainter>
#include <QTextEdit>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductEditor.h"
#include "editors/LMProductOptionsView.h"
#include "editors/LMProductTypeWriter.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMZarnpageManager.h"
#include "model/cart/BRCartItem.h"
#include "model/product/BRProductDesign.h"
#include "model/product/LMPageModel.h"

#include "ProductEditor2Demo.h"

using namespace producteditor2demo;

class tst_ProductEditor2EndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("producteditor2")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void calendarThroughTheProductEntry();
    void bookSavedAndOpenedByTheBookEditor();
    void bookSwitchAsksBeforeDroppingFilledPages();

private:
    ScriptedPanels *start(const QString &language) { return producteditor2demo::start(m_window, language); }
    LMProductEditor *editor() const { return m_window.controller->productEditor(); }
    bool open(const BRProductPtr &product) { return producteditor2demo::open(m_window, product); }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

void tst_ProductEditor2EndToEnd::calendarThroughTheProductEntry()
{
    start(QStringLiteral("English"));
    // Prints are no product for this editor.
    QVERIFY(m_window.controller->showEditorForProduct(product(QStringLiteral("Prints"))));
    QVERIFY(!m_window.controller->productEditor());

    const BRProductPtr desk = product(QStringLiteral("Calendars.DeskCalendar"));
    QVERIFY(desk);
    QVERIFY(open(desk));
    QCOMPARE(m_window.controller->displayMode(), int(AppController::BookEditor));
    QVERIFY(m_window.controller->showingProductEditor());
    LMProductEditor *e = editor();
    QVERIFY(e->selectedProduct());
    QVERIFY(!e->currentBook());
    QVERIFY(e->pages().size() >= 12);
    QVERIFY(e->listView()->isVisible());
    QVERIFY(e->mainView()->isVisible());

    // Pictures of the browser into the page shown, as a drop without a target hands them over.
    const QStringList pictures = writePictures(m_dir.filePath(QStringLiteral("calendar")), 3);
    QVERIFY(m_window.showFolder(m_dir.filePath(QStringLiteral("calendar")), 3));
    e->listView()->setCurrentRow(1);
    LMProductDesignView *view = e->designView();
    QVERIFY(view->addImages({pictures.first()}, nullptr));
    QCOMPARE(placedPictures(view->rootElement()), 1);

    // Collage mode: the pages are rebuilt with the picture kept, the design zoomed in.
    e->collageCreator()->setUseCollageMode(true);
    QTRY_COMPARE(double(view->zoom()), 2.0);
    QCOMPARE(placedPictures(view->rootElement()), 1);

    // Another start month: the picture goes along.
    LMProductOptionsView *options = e->optionsView();
    QVERIFY(!options->buttons().isEmpty());
    QComboBox *months = options->buttons().last();
    const BRProductPtr before = e->selectedProduct();
    months->setCurrentIndex((months->currentIndex() + 1) % months->count());
    options->optionsButtonChanged(months);
    QVERIFY(e->selectedProduct() != before);
    QCOMPARE(placedPictures(view->rootElement()), 1);

    // Back to the list: the editor is left, the book editor untouched.
    QTest::mouseClick(e->backButton(), Qt::LeftButton);
    QCOMPARE(m_window.controller->displayMode(), int(AppController::Browsing));
    QVERIFY(!m_window.controller->showingProductEditor());
    QVERIFY(!e->selectedProduct());
    QVERIFY(!e->mainView()->isVisible());

    // A cart item opens with its own design.
    auto item = BRCartItem::create();
    item->setProduct(desk->children().first());
    BRDElementPtr design = desk->children().first()->design()->element()->copy();
    item->setDesign(design);
    QVERIFY(!m_window.controller->showEditorForItem(item));
    QVERIFY(QTest::qWaitFor([this] { return !editor()->isLoading(); }, 30000));
    QCOMPARE(e->selectedProduct(), desk->children().first());
}

void tst_ProductEditor2EndToEnd::bookSavedAndOpenedByTheBookEditor()
{
    ScriptedPanels *panels = start(QStringLiteral("English"));
    const QString package = m_dir.filePath(QStringLiteral("Trip.tms_pb"));
    panels->savePath = package;
    const BRProductPtr softcover = product(QStringLiteral("PhotoBooks.Softcover"));
    QVERIFY(softcover);
    QVERIFY(open(softcover));
    LMProductEditor *e = editor();
    const BRBookPtr book = e->currentBook();
    QVERIFY(book);
    QVERIFY(e->selectedProduct());
    QVERIFY(e->selectedProduct()->children().isEmpty());
    QCOMPARE(e->pages().size(), book->pages().size());
    QVERIFY(e->pages().size() >= 2);
    // The cover's background names the colour variant the editor continues with.
    const QVariantMap colour = book->selectedCoverBackgroundColor();
    QVERIFY(!colour.isEmpty());
    QCOMPARE(e->selectedProduct()->attributes().value(BRBook::CoverBackgroundColorInformationAttributeName).toMap(), colour);

    // The styles drawer opens above the design and closes again.
    QTRY_VERIFY(e->stylesController()->hasStyles());
    QCOMPARE(e->splitViewConstrainMaxCoordinate(e->topSplitter(), 500, 0), LMProductEditor::StylesHeight);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    QTRY_COMPARE(e->topView()->height(), LMProductEditor::StylesHeight);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    QTRY_COMPARE(e->topView()->height(), 0);
    // A book has no collage mode.
    QVERIFY(!e->enableCollageMode(true));

    // Fill the first inner page: on the page's side, automatic layout lays the pictures out.
    const QStringList pictures = writePictures(m_dir.filePath(QStringLiteral("book")), 4);
    e->listView()->setCurrentRow(1);
    QVERIFY(e->zarnpageManager()->quilletAvailable());
    const BRDElementPtr side = e->designView()->selectedPrintDef();
    QVERIFY(side);
    QVERIFY(e->designView()->addImages({pictures.at(0), pictures.at(1)}, side));
    const QMultiMap<QByteArray, int> filled = pictureContents(*book);
    QVERIFY2(filled.size() >= 2, qPrintable(QString::number(filled.size())));

    // Save: a book from the edition's package asks where to go.
    QTest::mouseClick(e->saveButton(), Qt::LeftButton);
    QCOMPARE(panels->saves, 1);
    QVERIFY(QFileInfo(package).isDir());
    const int pageCount = int(book->pages().size());

    // The photo book editor opens the saved package with the same pages and pictures.
    QTest::mouseClick(e->backButton(), Qt::LeftButton);
    auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
    QVERIFY(adapter);
    QSignalSpy loaded(adapter->display(), &BookDisplay::bookLoaded);
    m_window.controller->openFileAtPath(package);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    const BRBookPtr reopened = adapter->display()->book();
    QVERIFY(reopened);
    QCOMPARE(int(reopened->pages().size()), pageCount);
    QCOMPARE(pictureContents(*reopened).keys(), filled.keys());
}

void tst_ProductEditor2EndToEnd::bookSwitchAsksBeforeDroppingFilledPages()
{
    start(QStringLiteral("English"));
    const BRProductPtr softcover = product(QStringLiteral("PhotoBooks.Softcover"));
    QVERIFY(open(softcover));
    LMProductEditor *e = editor();
    const BRBookPtr book = e->currentBook();
    QVERIFY(book);
    const BRProductPtr small = e->selectedProduct();
    const auto variant = [&](const QString &id) {
        return LMProductEditor::defaultLeaf(product(QStringLiteral("PhotoBooks.Softcover.") + id));
    };
    // More pages: nothing to lose, no question.
    QVERIFY(variant(QStringLiteral("A4Landscape48")));
    QVERIFY(!e->optionsViewShouldChangeToProduct(variant(QStringLiteral("A4Landscape48"))));
    QVERIFY(m_window.alerts->alerts.isEmpty());
    const int bigger = book->printPagesCount();
    QVERIFY2(bigger > 24, qPrintable(QString::number(bigger)));
    QCOMPARE(e->pages().size(), book->pages().size());

    // A text on a right page past the smaller maximum is asked about; Cancel keeps everything.
    BRDPrintElementPtr late;
    for (int i = 24; i < bigger && !late; ++i)
        if (book->printPageAtIndex(i)->pagePosition() != 1)
            late = book->printPageAtIndex(i);
    QVERIFY(late);
    const auto words = BRDTextElement::create();
    words->setSize(QSizeF(80, 10));
    words->setContents(QStringLiteral("Ende"));
    late->addChild(words);
    const BRProductPtr shown = e->selectedProduct();
    m_window.alerts->answer = [](const LMAlert &) { return LMAlertButton::Alternate; };
    QVERIFY(!e->optionsViewShouldChangeToProduct(small));
    QCOMPARE(m_window.alerts->alerts.size(), 1);
    QCOMPARE(m_window.alerts->alerts.first().title, QStringLiteral("Delete Pages"));
    QCOMPARE(e->selectedProduct(), shown);
    QCOMPARE(book->printPagesCount(), bigger);
    // Delete Pages: the smaller book.
    m_window.alerts->answer = nullptr;
    QVERIFY(!e->optionsViewShouldChangeToProduct(small));
    QCOMPARE(m_window.alerts->alerts.size(), 2);
    QVERIFY(book->printPagesCount() < bigger);
    QCOMPARE(e->pages().size(), book->pages().size());
}

QTEST_MAIN(tst_ProductEditor2EndToEnd)
#include "tst_ProductEditor2EndToEnd.moc"
