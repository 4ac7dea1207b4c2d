// The second product editor on the DODI demo edition, opened the only ways
// it can be, through the application controller's showEditorForProduct and
// showEditorForItem: the desk calendar filled with pictures of the browser,
// collage mode switched on and the start month changed; the Softcover book
// with its styles drawer opened, filled and saved through the save panel,
// then opened by the photo book editor with the same pages and pictures.
// The screens are grabbed in English and German.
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
#include "model/cart/BRCartItem.h"
#include "model/product/BRProductDesign.h"
#include "model/product/LMPageModel.h"

#include "DemoLabWindow.h"

namespace {

class ScriptedPanels : public QuietServices
{
public:
    std::optional<QString> runSavePanel(QWidget *, const QString &, const QString &, int *format) override
    {
        if (format)
            *format = 0;
        ++saves;
        return savePath;
    }
    QString savePath;
    int saves = 0;
};

QStringList writePictures(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(i % 2 ? QSize(480, 320) : QSize(320, 480), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor::fromHsv((i * 53) % 360, 150, 220));
        painter.setBrush(QColor::fromHsv((i * 97) % 360, 220, 120));
        painter.drawEllipse(image.rect().center(), image.width() / 4, image.height() / 5);
        painter.end();
        const QString path = QStringLiteral("%1/trip-%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        if (image.save(path, "JPEG", 88))
            paths << path;
    }
    return paths;
}

// The pictures the customer placed in the book, by content: a saved package keeps copies.
QMultiMap<QByteArray, int> pictureContents(const BRBook &book)
{
    QMultiMap<QByteArray, int> contents;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int page = 0; page < pages.size(); ++page)
        for (const BRDPhotoElementPtr &photo : pages.at(page)->allPhotoElements()) {
            if (photo->isBackgroundImage() || photo->imagePath().isEmpty() || photo->imagePath().startsWith(QLatin1String("{Data")))
                continue;
            QFile file(photo->imagePath());
            if (file.open(QIODevice::ReadOnly))
                contents.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), page);
        }
    return contents;
}

int placedPictures(const BRDElementPtr &page)
{
    int placed = 0;
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
        placed += !photo->imagePath().isEmpty() && !photo->imagePath().startsWith(QLatin1String("{Data"));
    return placed;
}

} // namespace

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
    void screens_data();
    void screens();

private:
    ScriptedPanels *start(const QString &language);
    BRProductPtr product(const QString &path) const
    {
        return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
    }
    LMProductEditor *editor() const { return m_window.controller->productEditor(); }
    bool open(const BRProductPtr &product)
    {
        if (m_window.controller->showEditorForProduct(product))
            return false;
        return QTest::qWaitFor([this] { return editor() && !editor()->isLoading(); }, 30000);
    }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

ScriptedPanels *tst_ProductEditor2EndToEnd::start(const QString &language)
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    m_window.controller->applicationDidFinishLaunching();
    return scripted;
}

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

    // The styles drawer opens above the design and closes again.
    QTRY_VERIFY(e->stylesController()->hasStyles());
    QCOMPARE(e->splitViewConstrainMaxCoordinate(e->topSplitter(), 500, 0), LMProductEditor::StylesHeight);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    QTRY_COMPARE(e->topView()->height(), LMProductEditor::StylesHeight);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    QTRY_COMPARE(e->topView()->height(), 0);
    // A book has no collage mode.
    QVERIFY(!e->enableCollageMode(true));

    // Fill the first inner page.
    const QStringList pictures = writePictures(m_dir.filePath(QStringLiteral("book")), 4);
    e->listView()->setCurrentRow(1);
    QVERIFY(e->designView()->addImages({pictures.at(0), pictures.at(1)}, nullptr));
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

void tst_ProductEditor2EndToEnd::screens_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("loading");
    QTest::newRow("English") << "English" << "en" << "Loading Editor…";
    QTest::newRow("German") << "de" << "de" << "Editor wird geladen…";
}

void tst_ProductEditor2EndToEnd::screens()
{
    QFETCH(QString, language);
    QFETCH(QString, suffix);
    QFETCH(QString, loading);
    start(language);
    QWidget *window = m_window.controller->mainWindow();
    const BRProductPtr desk = product(QStringLiteral("Calendars.DeskCalendar"));
    QVERIFY(!m_window.controller->showEditorForProduct(desk));
    LMProductEditor *e = editor();
    QCOMPARE(e->centerLoadingView()->findChild<QLabel *>()->text(), loading);
    m_window.save(window, QStringLiteral("editor2-loading-") + suffix);
    QVERIFY(QTest::qWaitFor([e] { return !e->isLoading(); }, 30000));
    m_window.save(window, QStringLiteral("editor2-calendar-") + suffix);
    e->collageCreator()->setUseCollageMode(true);
    QTRY_COMPARE(double(e->designView()->zoom()), 2.0);
    m_window.save(window, QStringLiteral("editor2-collage-") + suffix);

    QTest::mouseClick(e->backButton(), Qt::LeftButton);

    QVERIFY(open(product(QStringLiteral("PhotoBooks.Softcover"))));
    QTRY_VERIFY(e->stylesController()->hasStyles());
    e->listView()->setCurrentRow(1);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    QTRY_COMPARE(e->topView()->height(), LMProductEditor::StylesHeight);
    m_window.save(window, QStringLiteral("editor2-book-styles-") + suffix);

    // The text panel over the title of the cover.
    e->listView()->setCurrentRow(0);
    const BRDElementList labels = e->designView()->rootElement()->childrenWithType(BRDElement::LabelType, true);
    QVERIFY(!labels.isEmpty());
    e->designView()->selectElement(labels.first());
    e->doubleClickedElement(*e->designView(), labels.first());
    QTRY_VERIFY(e->textPanelController()->panel()->isVisible());
    m_window.save(e->textPanelController()->panel(), QStringLiteral("editor2-textpanel-") + suffix);
    QTest::mouseClick(e->textPanelController()->cancelButton(), Qt::LeftButton);
    QVERIFY(!e->textPanelController()->panel()->isVisible());
}

QTEST_MAIN(tst_ProductEditor2EndToEnd)
#include "tst_ProductEditor2EndToEnd.moc"
