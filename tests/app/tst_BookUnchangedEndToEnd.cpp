// A photo book that the customer has not changed since it was saved or
// opened: quitting and the order button go without a question to save it,
// on the demo edition's window; and a book opened again badges its pictures
// in the editor's picture strip as the book it was saved from did.
#include <QtTest>

#include <QScreen>
#include <QScrollArea>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "editors/BRBookListView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "images/BRImage.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRShoppingCart.h"
#include "support/UserInput.h"

#include "BookEditorEndToEnd.h"

using namespace bookeditore2e;

namespace {
constexpr int kPictureCount = 6;

// The pictures the book shows, by the paths it has them at.
QStringList picturesOf(const BRBook &book)
{
    QStringList paths;
    for (const BRDPageElementPtr &page : book.pages())
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
            if (!photo->isBackgroundImage() && !photo->imagePath().isEmpty()
                && !photo->imagePath().startsWith(QLatin1String("{Data")))
                paths << photo->imagePath();
    return paths;
}
} // namespace

class tst_BookUnchangedEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("bookunchanged")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void unchangedBookGoesWithoutAQuestion_data();
    void unchangedBookGoesWithoutAQuestion();
    void savedOnAskingItIsAskedOnce_data();
    void savedOnAskingItIsAskedOnce();

private:
    ScriptedPanels *start();
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    // A new book of the pictures of a folder, all selected in the browser and one double-clicked.
    BRBookPtr newBook(const QString &name);
    QMap<QString, int> stripBadges() const { return bookeditore2e::stripBadges(m_window); }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_BookUnchangedEndToEnd::start()
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    m_window.controller->applicationDidFinishLaunching();
    // Where the screen ends nothing takes a click: the window on the screen, whole.
    QWidget *main = m_window.controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
    return scripted;
}

BRBookPtr tst_BookUnchangedEndToEnd::newBook(const QString &name)
{
    BRImageView *grid = nullptr;
    selectSoftcoverAndPictures(m_window, m_dir.filePath(name), kPictureCount, &grid);
    if (QTest::currentTestFailed())
        return nullptr;
    QSignalSpy loaded(bookDisplay(), &BookDisplay::bookLoaded);
    grid->delegate()->imageViewDoubleClickedIndex(grid, 0);
    if (!QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000) || !loaded.first().first().toBool())
        return nullptr;
    // The strip shows the folder once the editor's browser has read it.
    if (!QTest::qWaitFor([&] { return int(m_window.controller->browserImageView()->images().size()) == kPictureCount; },
                         30000))
        return nullptr;
    return bookDisplay()->book();
}

void tst_BookUnchangedEndToEnd::unchangedBookGoesWithoutAQuestion_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("quit");
    QTest::newRow("saved, then quit") << false << true;
    QTest::newRow("saved, then the order button") << false << false;
    QTest::newRow("opened again, then quit") << true << true;
    QTest::newRow("opened again, then the order button") << true << false;
}

void tst_BookUnchangedEndToEnd::unchangedBookGoesWithoutAQuestion()
{
    QFETCH(bool, reopen);
    QFETCH(bool, quit);
    ScriptedPanels *panels = start();
    const QString package = m_dir.filePath(QStringLiteral("%1.tms_pb").arg(QTest::currentDataTag()).remove(u' '));
    panels->savePath = package;

    BRBookPtr book = newBook(QString::fromLatin1(QTest::currentDataTag()).remove(u' '));
    QVERIFY(book && book->isModified());
    BookDisplay *editor = bookDisplay();
    QCOMPARE(stripBadges().size(), kPictureCount);

    // Ctrl+S in the window: the save panel, the package written.
    QWidget *main = m_window.controller->mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QTest::qWaitFor([&] { return !book->isModified(); }, 60000));
    QCOMPARE(panels->saves, 1);

    if (reopen) {
        // Quit without a question, start again, File > Open, the same folder in the browser.
        QVERIFY(m_window.controller->applicationShouldTerminate());
        m_window.stop();
        start()->openPath = package;
        editor = bookDisplay();
        QSignalSpy reloaded(editor, &BookDisplay::bookLoaded);
        m_window.controller->openDocument();
        QVERIFY(QTest::qWaitFor([&] { return reloaded.count() == 1; }, 60000));
        QVERIFY(reloaded.first().first().toBool());
        book = editor->book();
        // The package holds copies of the pictures: its picture folder in
        // the browser badges each once.
        const QStringList pictures = picturesOf(*book);
        QCOMPARE(pictures.size(), kPictureCount);
        // (It holds the cover's preview beside them.)
        auto *sources = dynamic_cast<AppImageDisplay *>(m_window.controller->screens().imageDisplay.get());
        QVERIFY(sources && sources->display());
        sources->display()->openPanelDidEnd(true, {QFileInfo(pictures.first()).absolutePath()});
        QTRY_VERIFY_WITH_TIMEOUT(int(m_window.controller->browserImageView()->images().size()) > kPictureCount, 30000);
        QMap<QString, int> once;
        for (const QString &path : pictures)
            once.insert(path, 1);
        QCOMPARE(stripBadges(), once);
    }

    // Whatever settles once the editor is shown (drawing, thumbnails, the
    // page list) is no change of the customer's.
    // Looking is no change: the customer pages through the page list.
    BookDisplayWindow &w = editor->views();
    BRBookListView *pageList = w.mBookListView;
    for (int row : {2, 1}) {
        w.mBookListScrollArea->ensureVisible(0, int(pageList->rectForRow(row).center().y()), 0,
                                             int(pageList->rowHeight()));
        QCoreApplication::processEvents();
        USER_CLICK_AT(pageList, pageList->rectForRow(row).center().toPoint());
        QCOMPARE(editor->indexOfPage(), row);
    }
    // The package's preview is drawn from the book as it was saved.
    bookquicklook::waitUntilWritten();
    QTest::qWait(500);
    QCoreApplication::processEvents();
    QVERIFY(!book->isModified());
    const qsizetype asked = m_window.alerts->alerts.size();
    if (quit) {
        QVERIFY(m_window.controller->applicationShouldTerminate());
    } else {
        USER_CLICK(editor->views().mOrderButton);
        QTRY_COMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), 1);
        QCOMPARE(m_window.controller->displayMode(), int(AppController::ShoppingCart));
    }
    QStringList questions;
    for (qsizetype i = asked; i < m_window.alerts->alerts.size(); ++i)
        questions << m_window.alerts->alerts.at(i).title;
    QCOMPARE(questions, QStringList());
}

void tst_BookUnchangedEndToEnd::savedOnAskingItIsAskedOnce_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("quit") << true;
    QTest::newRow("the order button") << false;
}

// A new book, never saved: quitting or the order button asks to save it;
// saved on that answer, it goes on without a second question.
void tst_BookUnchangedEndToEnd::savedOnAskingItIsAskedOnce()
{
    QFETCH(bool, quit);
    ScriptedPanels *panels = start();
    panels->savePath = m_dir.filePath(QStringLiteral("asked-%1.tms_pb").arg(quit));
    const BRBookPtr book = newBook(QStringLiteral("asked-%1").arg(quit));
    QVERIFY(book && book->isModified());
    if (quit) {
        QVERIFY(m_window.controller->applicationShouldTerminate());
    } else {
        USER_CLICK(bookDisplay()->views().mOrderButton);
        QTRY_COMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), 1);
        QCOMPARE(m_window.controller->displayMode(), int(AppController::ShoppingCart));
    }
    QCOMPARE(panels->saves, 1);
    QVERIFY(QFileInfo::exists(panels->savePath));
    QCOMPARE(m_window.alerts->alerts.size(), 1);
}

QTEST_MAIN(tst_BookUnchangedEndToEnd)
#include "tst_BookUnchangedEndToEnd.moc"
