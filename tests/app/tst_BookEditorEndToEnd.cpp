// The photo book editor on the DODI demo edition, as a customer meets it:
// with the Softcover row of the photo book list selected, thirty pictures
// of a folder selected in the browser and one of them double-clicked open
// the editor
// on a new book filled with them; Ctrl+S saves it as a package through the
// save panel; after a new start File > Open shows the same pages and
// pictures; the order button puts it into the cart, the order wizard sends
// it, and the lab receives every order image of the order byte for byte.
#include <QtTest>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextEdit>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "images/BRImage.h"
#include "chrome/LMPopUpButton.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/LMBookTextSheet.h"
#include "editors/LMBookSaveJob.h"
#include "designer/BRDTextElement.h"
#include "renderer/BRRenderer.h"
#include "editors/BRProductOptionsView.h"
#include "documents/DocumentsTestSupport.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/UserInput.h"
#include "support/TestSupport.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMAlertPresenter.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

namespace {

constexpr int kPictureCount = 30;

// The first picture placed on a page: what tells a moved page.
QString pictureOnPage(const BRBook &book, int page)
{
    for (const BRDPhotoElementPtr &photo : book.pageAtIndex(page)->allPhotoElements())
        if (!photo->imagePath().isEmpty() && !photo->imagePath().startsWith(QLatin1String("{Data")))
            return photo->imagePath();
    return {};
}

} // namespace

using namespace bookeditore2e;

class tst_BookEditorEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("bookeditor")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void fromThePicturesToTheLab();
    void editingTheBook();
    void saveAsOntoAFullDiskWithAPictureGone();

private:
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    // The demo edition, or the one at bundle.
    ScriptedPanels *start(const QString &bundle = qEnvironmentVariable("LUMARO_BUNDLE"));
    // Ctrl+S in the main window, brought to the front first.
    void pressSave();
    // Waits for the save to leave the book unmodified; else fails saying what it saw.
    void waitUntilSaved(const BRBook &book);
    // Quits, starts again and opens the package with File > Open: the editor, or null when it did not open.
    BookDisplay *restartAndOpen(const QString &package);
    // The Softcover row selected and count pictures of a new folder double-clicked: the editor's book.
    BRBookPtr openWithPictures(int count, BRImageView **grid);

    DemoLabWindow m_window;
    ScriptedPanels *m_panels = nullptr;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_BookEditorEndToEnd::start(const QString &bundle)
{
    m_panels = startWithPanels(m_window, bundle);
    return m_panels;
}

void tst_BookEditorEndToEnd::fromThePicturesToTheLab()
{
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Holiday.tms_pb"));
    panels->savePath = package;
    panels->openPath = package;

    // The Softcover row of the photo book list.
    m_window.clickCategory(QStringLiteral("PhotoBooks"));
    auto *products = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
    QVERIFY(products);
    ProductDisplay *list = products->display();
    const BRProductPtr softcover =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    const int row = int(list->productList().indexOf(softcover));
    QVERIFY(row >= 0);
    list->tableView()->selectionModel()->setCurrentIndex(list->tableView()->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);

    // Thirty pictures of a folder, all selected, one of them double-clicked.
    const QString folder = m_dir.filePath(QStringLiteral("holiday"));
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < kPictureCount; ++i)
        QVERIFY(!writePicture(folder, i).isEmpty());
    auto *sources = dynamic_cast<AppImageDisplay *>(m_window.controller->screens().imageDisplay.get());
    QVERIFY(sources && sources->display());
    sources->display()->openPanelDidEnd(true, {folder});
    BRImageView *grid = m_window.controller->browserImageView();
    QVERIFY(grid);
    QVERIFY(QTest::qWaitFor([&] { return int(grid->images().size()) == kPictureCount; }, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(!grid->cellRectForCellAtIndex(0).isEmpty(), 20000);
    for (int i = 0; i < kPictureCount; ++i)
        QVERIFY(grid->selectCellAtIndex(i));
    // The start shows the prints: the book editor is made when first used.
    auto *books = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
    QVERIFY(books && !books->isBuilt());
    BookDisplay *editor = bookDisplay();
    QVERIFY(editor);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    // A double-click on the first picture, once it shows: a selected picture keeps the selection.
    const QPointF first = grid->cellRectForCellAtIndex(0).center();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 grid->viewport()->repaint();
                                 bool onImage = false;
                                 return grid->cellIndexUnderPoint(first, &onImage, nullptr) == 0 && onImage;
                             }()),
                             20000);
    // A double click counts once the button comes up without a drag.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, (first - QPointF(0, grid->visibleRect().y())).toPoint());
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, (first - QPointF(0, grid->visibleRect().y())).toPoint());
    QCOMPARE(int(grid->selectedIndexes().size()), kPictureCount);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QVERIFY(loaded.first().first().toBool());
    QCOMPARE(m_window.controller->displayMode(), int(AppController::BookEditor));
    const BRBookPtr book = editor->book();
    QVERIFY(book);
    const QMultiMap<QByteArray, int> filled = pictureContents(*book);
    QVERIFY2(filled.size() >= 20, qPrintable(QString::number(filled.size())));
    QVERIFY(book->isModified());
    const int pageCount = int(book->pages().size());

    // Ctrl+S: a book never saved goes through the save panel into a package.
    pressSave();
    waitUntilSaved(*book);
    QCOMPARE(panels->saves, 1);
    QCOMPARE(book->bookPath(), package);
    QVERIFY(QFileInfo(package).isDir());

    // Quit, start again, File > Open: the same pages and pictures.
    editor = restartAndOpen(package);
    QVERIFY(editor);
    const BRBookPtr reopened = editor->book();
    QCOMPARE(int(reopened->pages().size()), pageCount);
    QCOMPARE(pictureContents(*reopened), filled);
    QVERIFY(!reopened->isModified());

    // The order button: into the cart, the cart shown.
    QTest::mouseClick(editor->views().mOrderButton, Qt::LeftButton);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QTRY_COMPARE(int(cart->items().size()), 1);
    auto item = std::dynamic_pointer_cast<LMBookCartItem>(cart->items().first());
    QVERIFY(item && item->book() != reopened);
    QCOMPARE(m_window.controller->displayMode(), int(AppController::ShoppingCart));

    // Ordered through the wizard: the lab holds every order image byte for byte, a page image at least for each picture.
    int images = -1;
    wizardorder::orderTheCart(m_window, &images);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(images >= filled.size(), qPrintable(QString::number(images)));
}

void tst_BookEditorEndToEnd::pressSave()
{
    // A key equivalent acts in the active window only: a sheet or popup that
    // just closed hands activation back later on a busy machine, as a click
    // in the window would bring it back at once.
    QWidget *main = m_window.controller->mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
}

void tst_BookEditorEndToEnd::waitUntilSaved(const BRBook &book)
{
    if (QTest::qWaitFor([&] { return !book.isModified(); }, 60000))
        return;
    QStringList seen{QStringLiteral("save panels answered: %1, a save running: %2, book at \"%3\"")
                         .arg(m_panels->saves)
                         .arg(LMBookSaveJob::isSaving())
                         .arg(book.bookPath())};
    for (const LMAlert &alert : m_window.alerts->alerts)
        seen << QStringLiteral("alert: %1 / %2").arg(alert.title, alert.message);
    QFAIL(qPrintable(QStringLiteral("the book is still modified; ") + seen.join(QStringLiteral("; "))));
}

BookDisplay *tst_BookEditorEndToEnd::restartAndOpen(const QString &package)
{
    m_window.stop();
    start()->openPath = package;
    BookDisplay *editor = bookDisplay();
    QSignalSpy reloaded(editor, &BookDisplay::bookLoaded);
    m_window.controller->openDocument();
    if (!QTest::qWaitFor([&] { return reloaded.count() == 1; }, 60000) || !reloaded.first().first().toBool())
        return nullptr;
    return editor;
}

BRBookPtr tst_BookEditorEndToEnd::openWithPictures(int count, BRImageView **grid)
{
    m_window.clickCategory(QStringLiteral("PhotoBooks"));
    auto *products = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
    ProductDisplay *list = products ? products->display() : nullptr;
    const BRProductPtr softcover =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    const int row = list ? int(list->productList().indexOf(softcover)) : -1;
    if (row < 0)
        return nullptr;
    list->tableView()->selectionModel()->setCurrentIndex(list->tableView()->model()->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
    const QString folder = m_dir.filePath(QStringLiteral("pictures%1").arg(count));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        writePicture(folder, i);
    auto *sources = dynamic_cast<AppImageDisplay *>(m_window.controller->screens().imageDisplay.get());
    sources->display()->openPanelDidEnd(true, {folder});
    *grid = m_window.controller->browserImageView();
    if (!QTest::qWaitFor([&] { return int((*grid)->images().size()) == count; }, 30000)
        || !QTest::qWaitFor([&] { return !(*grid)->cellRectForCellAtIndex(0).isEmpty(); }, 20000))
        return nullptr;
    for (int i = 0; i < count; ++i)
        (*grid)->selectCellAtIndex(i);
    QSignalSpy loaded(bookDisplay(), &BookDisplay::bookLoaded);
    (*grid)->delegate()->imageViewDoubleClickedIndex(*grid, 0);
    if (!QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000) || !loaded.first().first().toBool())
        return nullptr;
    return bookDisplay()->book();
}

void tst_BookEditorEndToEnd::editingTheBook()
{
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Edited.tms_pb"));
    panels->savePath = package;
    panels->openPath = package;
    documentstest::giveSoftcoverVariantsTheirPageLimits();
    BRImageView *grid = nullptr;
    const BRBookPtr book = openWithPictures(20, &grid);
    QVERIFY(book);
    BookDisplay *editor = bookDisplay();
    BookDisplayWindow &w = editor->views();

    // Ctrl+Right pages on.
    const int shown = editor->indexOfPage();
    QTest::keyClick(m_window.controller->mainWindow(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(editor->indexOfPage(), shown + 1);

    // A browser picture dropped onto the spread's first frame: the grid's drag payload, its enter, move and
    // drop on the spread editor (the platform's drag loop cannot run offscreen).
    editor->setUseQuillet(false);
    const BRDElementPtr frame =
        book->pageAtIndex(editor->indexOfPage())->childrenWithType(BRDElement::PictureType, true).first();
    grid->unselectAllCells();
    QVERIFY(grid->selectCellAtIndex(7));
    const std::unique_ptr<QMimeData> payload(grid->dragPayload());
    QCoreApplication::processEvents();
    const QPoint onFrame = w.mDesignView->renderer()
                               ->viewRectForElement(*frame, w.mDesignView->rootElement().get(), *w.mDesignView)
                               .center()
                               .toPoint();
    QDragEnterEvent enterFrame(onFrame, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.mDesignView, &enterFrame);
    QDragMoveEvent overFrame(onFrame, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.mDesignView, &overFrame);
    QDropEvent dropOnFrame(onFrame, Qt::CopyAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.mDesignView, &dropOnFrame);
    QVERIFY(dropOnFrame.isAccepted());
    QCOMPARE(std::static_pointer_cast<BRDPhotoElement>(frame->photoElement())->imagePath(),
             grid->images().at(7)->path());

    // Page 3 dragged below page 5 on the page list: pressed under its thumbnail, dropped on the lower half of row 5.
    // The platform's drag loop cannot run offscreen: its enter, move and drop come while the drag is under way.
    BRBookListView *pageList = w.mBookListView;
    const QString thirdPicture = pictureOnPage(*book, 3);
    QVERIFY(!thirdPicture.isEmpty());
    bool dropped = false;
    BRBookListView::setPageDragRunner([&](QDrag &drag) {
        const QPoint drop(int(pageList->rectForRow(5).center().x()),
                          int(pageList->rectForRow(5).top() + pageList->rowHeight() * 0.75));
        QDragEnterEvent enter(drop, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageList, &enter);
        QDragMoveEvent move(drop, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageList, &move);
        QDropEvent release(drop, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pageList, &release);
        dropped = release.isAccepted();
    });
    const QPointF press(pageList->rectForRow(3).left() + 60, pageList->rectForRow(3).bottom() - 8);
    QTest::mousePress(pageList, Qt::LeftButton, {}, press.toPoint());
    const QPointF away = press + QPointF(0, QApplication::startDragDistance() + 1);
    QMouseEvent drag(QEvent::MouseMove, away, pageList->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pageList, &drag);
    QTest::mouseRelease(pageList, Qt::LeftButton, {}, away.toPoint());
    BRBookListView::setPageDragRunner(nullptr);
    QVERIFY(dropped);
    QCOMPARE(editor->indexOfPage(), 5);
    QCOMPARE(pictureOnPage(*book, 5), thirdPicture);

    // The title on the cover: double-clicked, retyped larger in the text sheet, OK.
    editor->setIndexOfPage(0);
    const auto title = std::dynamic_pointer_cast<BRDTextElement>(
        book->pageAtIndex(0)->childrenWithType(BRDElement::LabelType, true).first());
    QVERIFY(title);
    const int size = title->fontSize();
    w.mDesignView->selectElement(nullptr);
    QCoreApplication::processEvents();
    const QPoint titlePoint = w.mDesignView->renderer()
                                  ->viewRectForElement(*title, w.mDesignView->rootElement().get(), *w.mDesignView)
                                  .center()
                                  .toPoint();
    QTest::mouseDClick(w.mDesignView, Qt::LeftButton, {}, titlePoint);
    LMBookTextSheet &sheet = editor->textSheet();
    QTRY_VERIFY(sheet.isVisible());
    sheet.textInput()->selectAll();
    QTest::keyClicks(sheet.textInput(), QStringLiteral("Sommerferien 2024"));
    sheet.fontSizeBox()->lineEdit()->selectAll();
    QTest::keyClicks(sheet.fontSizeBox()->lineEdit(), QString::number(size + 6));
    QTest::keyClick(sheet.fontSizeBox()->lineEdit(), Qt::Key_Tab);
    QTest::mouseClick(sheet.okayButton(), Qt::LeftButton);
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(title->contents(), QStringLiteral("Sommerferien 2024"));
    QCOMPARE(title->fontSize(), size + 6);

    // Spread 2 combined into a double page, a picture moved across the fold, split again.
    QTest::keyClick(m_window.controller->mainWindow(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(m_window.controller->mainWindow(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(editor->indexOfPage(), 2);
    const QMultiMap<QByteArray, int> beforeCombining = pictureContents(*book);
    const auto runCommand = [&](const QString &name) {
        QAction *item = m_window.controller->menuItem(name);
        auto *menu = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
        QVERIFY(menu);
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY2(item->isEnabled(), qPrintable(name));
        item->trigger();
    };
    runCommand(QStringLiteral("combineToDoublePage"));
    const BRDPrintElementPtr spread = book->pageAtIndex(2)->doubleSidedPrintElement();
    QVERIFY(spread);
    const BRDElementList frames = spread->childrenWithType(BRDElement::PictureType, true);
    QVERIFY(!frames.isEmpty());
    const BRDElementPtr moved = *std::min_element(frames.cbegin(), frames.cend(), [](const auto &a, const auto &b) {
        return a->center().x() < b->center().x();
    });
    const QString movedPicture = std::static_pointer_cast<BRDPhotoElement>(moved->photoElement())->imagePath();
    QVERIFY(!movedPicture.isEmpty());
    moved->moveBy(QPointF(spread->size().width() / 2, 0));
    runCommand(QStringLiteral("splitDoublePage"));
    QVERIFY(!book->pageAtIndex(2)->doubleSidedPrintElement());
    const QList<BRDPhotoElementPtr> rightPhotos = book->pageAtIndex(2)->rightPrintElement()->allPhotoElements();
    QVERIFY(std::any_of(rightPhotos.cbegin(), rightPhotos.cend(),
                        [&](const BRDPhotoElementPtr &photo) { return photo->imagePath() == movedPicture; }));
    QCOMPARE(pictureContents(*book), beforeCombining);

    // 48 pages from the popup, chosen with the keys.
    LMPopUpButton *pages = nullptr;
    for (LMPopUpButton *button : w.mBookOptionsView->findChildren<LMPopUpButton *>())
        if (button->findText(QStringLiteral("48"), Qt::MatchContains) >= 0)
            pages = button;
    QVERIFY(pages);
    pages->setFocus();
    const int target = pages->findText(QStringLiteral("48"), Qt::MatchContains);
    while (pages->currentIndex() < target)
        QTest::keyClick(pages, Qt::Key_Down);
    QTRY_COMPARE(book->printPagesCount(), 48);
    QVERIFY(editor->currentProduct()->productIDPath().startsWith(QStringLiteral("PhotoBooks.Softcover.A4Landscape48")));
    QVERIFY(m_window.alerts->alerts.isEmpty());
    const QMultiMap<QByteArray, int> edited = pictureContents(*book);
    const int pageCount = int(book->pages().size());

    // Saved, quit, opened again: as left.
    pressSave();
    waitUntilSaved(*book);
    editor = restartAndOpen(package);
    QVERIFY(editor);
    QCOMPARE(int(editor->book()->pages().size()), pageCount);
    QCOMPARE(editor->book()->printPagesCount(), 48);
    QCOMPARE(pictureContents(*editor->book()), edited);
    const auto reopenedTitle = std::dynamic_pointer_cast<BRDTextElement>(
        editor->book()->pageAtIndex(0)->childrenWithType(BRDElement::LabelType, true).first());
    QCOMPARE(reopenedTitle->contents(), QStringLiteral("Sommerferien 2024"));
    QCOMPARE(reopenedTitle->fontSize(), size + 6);
}

// Save As onto a full disk while a picture of the book is gone: the
// question about the picture comes alone and the customer's click answers
// it; then the alert says that the disk is full; the book saved before stays.
void tst_BookEditorEndToEnd::saveAsOntoAFullDiskWithAPictureGone()
{
    FullDisk disk;
    if (disk.path().isEmpty())
        QSKIP(qPrintable(disk.why()));
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("Kept.tms_pb"));
    panels->savePath = package;
    BRImageView *grid = nullptr;
    const BRBookPtr book = openWithPictures(6, &grid);
    QVERIFY(book);
    pressSave();
    waitUntilSaved(*book);
    bookquicklook::waitUntilWritten();
    // A picture of the saved book gone, a change, and Save As onto the full disk.
    BRDPhotoElementPtr gone;
    for (const BRDPhotoElementPtr &photo : book->pageAtIndex(1)->allPhotoElements())
        if (!gone && photo->imagePath() == pictureOnPage(*book, 1))
            gone = photo;
    QVERIFY(gone && QFile::remove(gone->imagePath()));
    documentstest::labelsOf(*book).first()->setContents(QStringLiteral("Changed"));
    book->setIsModified(true);
    QVERIFY(disk.fill());
    panels->savePath = disk.path() + QStringLiteral("/Copy.tms_pb");
    // Real alerts, answered by clicks.
    LMAlertPresenter::setShared(nullptr);
    QStringList seen;
    bool progressWithQuestion = false;
    QString clickFailed;
    QTimer watch;
    watch.setInterval(20);
    connect(&watch, &QTimer::timeout, this, [&] {
        auto *panel = qobject_cast<LMAlertPanel *>(QApplication::activeModalWidget());
        if (!panel || panel->property("answered").toBool() || !QTest::qWaitForWindowExposed(panel))
            return;
        panel->setProperty("answered", true);
        QStringList texts;
        for (const QLabel *label : panel->findChildren<QLabel *>())
            texts << label->text();
        const bool question = panel->button(LMAlertButton::Alternate) != nullptr;
        seen << (question ? QStringLiteral("question: ") : QStringLiteral("alert: ")) + texts.join(u' ');
        if (question) {
            QTest::qWait(LMBookSaveJob::SheetDelayMilliseconds * 3);
            progressWithQuestion = progressWithQuestion || QApplication::activeModalWidget() != panel;
        }
        QPushButton *button = panel->button(question ? LMAlertButton::Alternate : LMAlertButton::Default);
        QString why;
        if (!testsupport::userClick(button, QPoint(-1, -1), &why)) {
            clickFailed += why;
            panel->done(question ? 0 : 1);
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *sheet = qobject_cast<QProgressDialog *>(top))
                    sheet->cancel();
        }
    });
    watch.start();
    QWidget *main = m_window.controller->mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() == 2 && !QApplication::activeModalWidget(), 60000);
    watch.stop();
    LMAlertPresenter::setShared(m_window.alerts.get());
    QVERIFY2(clickFailed.isEmpty(), qPrintable(clickFailed));
    QVERIFY(!progressWithQuestion);
    QVERIFY2(seen.first().startsWith(QLatin1String("question: ")), qPrintable(seen.first()));
    QVERIFY2(seen.last().startsWith(QLatin1String("alert: ")) && seen.last().contains(QLatin1String("disk"))
                 && seen.last().contains(QLatin1String("full")),
             qPrintable(seen.last()));
    // The book stays where it was saved, changed.
    QCOMPARE(book->bookPath(), package);
    QVERIFY(book->isModified());
    QVERIFY(!QFileInfo::exists(panels->savePath));
}

QTEST_MAIN(tst_BookEditorEndToEnd)
#include "tst_BookEditorEndToEnd.moc"
