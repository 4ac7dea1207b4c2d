// A photo book saved in one run of the program and opened in the next, on
// the DODI demo edition, by the customer's hand: the first run makes a book
// of six pictures of a folder and saves it with its cover's title box still
// empty, then quits. The next run shows the same folder, opens the book with
// File > Open: its pictures in the strip carry their "used" badges, the
// cover still has its title box, which a double click and the text sheet
// fill; saved again and reopened, the title is there.
#include <QtTest>

#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDTextElement.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/LMBookTextSheet.h"
#include "images/BRImage.h"
#include "images/LMImageUseTracker.h"
#include "renderer/BRRenderer.h"
#include "support/UserInput.h"

#include "BookEditorEndToEnd.h"

using namespace bookeditore2e;

namespace {

constexpr int kPictureCount = 6;
const QString kFirstRunSwitch = QStringLiteral("--save-a-book-in-a-first-run");
// Where the first run finds its folder of pictures and puts its book.
const char *const kPicturesVariable = "LUMARO_FIRST_RUN_PICTURES";
const char *const kPackageVariable = "LUMARO_FIRST_RUN_PACKAGE";

BookDisplay *bookDisplayOf(const DemoLabWindow &window)
{
    auto *adapter = dynamic_cast<BookDisplayAdapter *>(window.controller->screens().bookDisplay.get());
    return adapter ? adapter->display() : nullptr;
}

// The cover's title box, or null when the cover has none.
std::shared_ptr<BRDTextElement> coverTitle(const BRBook &book)
{
    const BRDElementList labels = book.pageAtIndex(0)->childrenWithType(BRDElement::LabelType, true);
    return labels.isEmpty() ? nullptr : std::dynamic_pointer_cast<BRDTextElement>(labels.first());
}

// Whether the File menu offers an item, as it shows when opened.
bool offered(AppController &controller, const QString &action)
{
    QAction *item = controller.menuItem(action);
    auto *menu = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
    if (!menu)
        return false;
    QMetaObject::invokeMethod(menu, "aboutToShow");
    return item->isEnabled();
}

// Ctrl plus key in the main window, brought to the front first.
void pressInTheWindow(AppController &controller, Qt::Key key)
{
    QWidget *main = controller.mainWindow();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);
    QTest::keyClick(main, key, Qt::ControlModifier);
}

} // namespace

// The first run, in a process of its own: the book made and saved with its
// title box empty, the program quit.
class FirstRun : public QObject
{
    Q_OBJECT
private slots:
    void saveABookWithAnEmptyTitle();
};

void FirstRun::saveABookWithAnEmptyTitle()
{
    const QString folder = qEnvironmentVariable(kPicturesVariable);
    const QString package = qEnvironmentVariable(kPackageVariable);
    QVERIFY(!folder.isEmpty() && !package.isEmpty());
    DemoLabWindow window;
    window.prepare(QStringLiteral("bookreopened-first"));
    ScriptedPanels *panels = startWithPanels(window, qEnvironmentVariable("LUMARO_BUNDLE"));
    panels->savePath = package;
    window.clickCategory(QStringLiteral("PhotoBooks"));
    selectSoftcoverRow(window);
    BookDisplay *editor = bookDisplayOf(window);
    clickPicturesIntoNewBook(window, folder, kPictureCount, editor);
    if (QTest::currentTestFailed())
        return;
    const BRBookPtr book = editor->book();
    const auto title = coverTitle(*book);
    QVERIFY2(title, "a new book's cover has a title box");
    QVERIFY(title->contents().isEmpty());
    pressInTheWindow(*window.controller, Qt::Key_S);
    QVERIFY(QTest::qWaitFor([&] { return !book->isModified(); }, 60000));
    QCOMPARE(panels->saves, 1);
    bookquicklook::waitUntilWritten();
    QVERIFY(window.controller->applicationShouldTerminate());
    BRBookFileService::setShared(nullptr);
    window.stop();
}

class tst_BookReopenedEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("bookreopened")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void emptyTitleIsFilledAfterReopening();

private:
    // The edition started with the panels answering package, the window on
    // the screen whole, the folder of pictures shown in the browser.
    ScriptedPanels *start(const QString &package, const QString &folder);
    // File > Open by its keys: the editor's book once loaded, else null.
    BRBookPtr openWithTheKeys();
    QMap<QString, int> stripBadges() const { return bookeditore2e::stripBadges(m_window); }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_BookReopenedEndToEnd::start(const QString &package, const QString &folder)
{
    ScriptedPanels *panels = startWithPanels(m_window, qEnvironmentVariable("LUMARO_BUNDLE"));
    panels->savePath = package;
    panels->openPath = package;
    QWidget *main = m_window.controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
    if (!m_window.showFolder(folder, kPictureCount))
        return nullptr;
    return panels;
}

BRBookPtr tst_BookReopenedEndToEnd::openWithTheKeys()
{
    BookDisplay *editor = bookDisplayOf(m_window);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    pressInTheWindow(*m_window.controller, Qt::Key_O);
    if (!QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000) || !loaded.first().first().toBool())
        return nullptr;
    return editor->book();
}

void tst_BookReopenedEndToEnd::emptyTitleIsFilledAfterReopening()
{
    const QString folder = m_dir.filePath(QStringLiteral("lake"));
    const QString package = m_dir.filePath(QStringLiteral("Lake.tms_pb"));

    // The first run makes the book and saves it, its title box empty.
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPicturesVariable), folder);
    environment.insert(QString::fromLatin1(kPackageVariable), package);
    first.setProcessEnvironment(environment);
    first.start(QCoreApplication::applicationFilePath(), {kFirstRunSwitch});
    QVERIFY(first.waitForFinished(300000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(QFileInfo(package).isDir());

    // The next run: the same folder in the browser, File > Open.
    QVERIFY(start(package, folder));
    const BRBookPtr book = openWithTheKeys();
    QVERIFY(book);
    QCOMPARE(m_window.controller->displayMode(), int(AppController::BookEditor));
    BookDisplay *editor = bookDisplayOf(m_window);

    // The strip badges each picture the book holds.
    QMap<QString, int> once;
    for (const std::shared_ptr<BRImage> &image : m_window.controller->browserImageView()->images())
        once.insert(image->path(), 1);
    QCOMPARE(once.size(), kPictureCount);
    QCOMPARE(stripBadges(), once);

    // Unchanged, the book is not saved again, Save As neither: the menu's rule.
    QVERIFY(!offered(*m_window.controller, QStringLiteral("saveDocument")));
    QVERIFY(!offered(*m_window.controller, QStringLiteral("saveDocumentAs")));

    // The cover, clicked in the page list: its title box is still there, empty.
    BookDisplayWindow &w = editor->views();
    BRBookListView *pageList = w.mBookListView;
    w.mBookListScrollArea->ensureVisible(0, int(pageList->rectForRow(0).center().y()), 0, int(pageList->rowHeight()));
    QCoreApplication::processEvents();
    USER_CLICK_AT(pageList, pageList->rectForRow(0).center().toPoint());
    QCOMPARE(editor->indexOfPage(), 0);
    const auto title = coverTitle(*book);
    QVERIFY2(title, "the cover lost its title box");
    QVERIFY(title->contents().isEmpty());

    // Double-clicked, written in the text sheet, OK.
    w.mDesignView->selectElement(nullptr);
    QCoreApplication::processEvents();
    const QPoint titlePoint = w.mDesignView->renderer()
                                  ->viewRectForElement(*title, w.mDesignView->rootElement().get(), *w.mDesignView)
                                  .center()
                                  .toPoint();
    USER_DOUBLE_CLICK_AT(w.mDesignView, titlePoint);
    LMBookTextSheet &sheet = editor->textSheet();
    QTRY_VERIFY(sheet.isVisible());
    sheet.textInput()->selectAll();
    QTest::keyClicks(sheet.textInput(), QStringLiteral("Sommer am See"));
    USER_CLICK(sheet.okayButton());
    QTRY_VERIFY(!sheet.isVisible());
    QCOMPARE(title->contents(), QStringLiteral("Sommer am See"));
    QVERIFY(book->isModified());
    QVERIFY(offered(*m_window.controller, QStringLiteral("saveDocumentAs")));

    // Saved in place, quit, opened again: the title is there.
    pressInTheWindow(*m_window.controller, Qt::Key_S);
    QVERIFY(QTest::qWaitFor([&] { return !book->isModified(); }, 60000));
    bookquicklook::waitUntilWritten();
    QVERIFY(m_window.controller->applicationShouldTerminate());
    BRBookFileService::setShared(nullptr);
    m_window.stop();
    QVERIFY(start(package, folder));
    const BRBookPtr reopened = openWithTheKeys();
    QVERIFY(reopened);
    QVERIFY(coverTitle(*reopened));
    QCOMPARE(coverTitle(*reopened)->contents(), QStringLiteral("Sommer am See"));
}

int main(int argc, char **argv)
{
    testsupport::OffscreenScreen screen(QSize(1440, 900));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (app.arguments().value(1) == kFirstRunSwitch) {
        FirstRun run;
        char *runArguments[] = {argv[0]};
        return QTest::qExec(&run, 1, runArguments);
    }
    tst_BookReopenedEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BookReopenedEndToEnd.moc"
