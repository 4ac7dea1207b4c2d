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
#include <QPainter>
#include <QPushButton>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/protocol/LMProtocolController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"

#include "DemoLabOrder.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

namespace {

constexpr int kPictureCount = 30;

// The save and open panels answered with the paths the test sets.
class ScriptedPanels : public QuietServices
{
public:
    std::optional<QString> runSavePanel(QWidget *, const QString &, const QString &, int *format) override
    {
        // The package format, as the panel offers it first.
        if (format)
            *format = 0;
        ++saves;
        return savePath;
    }
    std::optional<QString> runOpenPanel(QWidget *, const QString &, const QStringList &) override { return openPath; }

    QString savePath;
    QString openPath;
    int saves = 0;
};

QString writePicture(const QString &folder, int index)
{
    QImage image(index % 2 ? QSize(480, 320) : QSize(320, 480), QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv((index * 37) % 360, 160, 220));
    painter.setBrush(QColor::fromHsv((index * 71) % 360, 220, 120));
    painter.drawEllipse(image.rect().center(), image.width() / 4, image.height() / 5);
    painter.end();
    const QString path = QStringLiteral("%1/holiday-%2.jpg").arg(folder).arg(index, 2, 10, QLatin1Char('0'));
    return image.save(path, "JPEG", 88) ? path : QString();
}

// The contents of the book's pictures, by hash: a saved package keeps copies.
QMultiMap<QByteArray, int> pictureContents(const BRBook &book)
{
    QMultiMap<QByteArray, int> contents;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int page = 0; page < pages.size(); ++page)
        for (const BRDPhotoElementPtr &photo : pages.at(page)->allPhotoElements()) {
            if (photo->imagePath().isEmpty() || photo->imagePath().startsWith(QLatin1String("{Data")))
                continue;
            QFile file(photo->imagePath());
            if (file.open(QIODevice::ReadOnly) && !photo->isBackgroundImage())
                contents.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), page);
        }
    return contents;
}

} // namespace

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

private:
    BookDisplay *bookDisplay() const
    {
        auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    ScriptedPanels *start();

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_BookEditorEndToEnd::start()
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    // Documents open once launching has finished.
    m_window.controller->applicationDidFinishLaunching();
    return scripted;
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
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, (first - QPointF(0, grid->visibleRect().y())).toPoint());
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
    QTest::keyClick(m_window.controller->mainWindow(), Qt::Key_S, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!book->isModified(), 60000);
    QCOMPARE(panels->saves, 1);
    QCOMPARE(book->bookPath(), package);
    QVERIFY(QFileInfo(package).isDir());

    // Quit, start again, File > Open: the same pages and pictures.
    m_window.stop();
    panels = start();
    panels->openPath = package;
    editor = bookDisplay();
    QSignalSpy reloaded(editor, &BookDisplay::bookLoaded);
    m_window.controller->openDocument();
    QVERIFY(QTest::qWaitFor([&] { return reloaded.count() == 1; }, 60000));
    QVERIFY(reloaded.first().first().toBool());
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

QTEST_MAIN(tst_BookEditorEndToEnd)
#include "tst_BookEditorEndToEnd.moc"
