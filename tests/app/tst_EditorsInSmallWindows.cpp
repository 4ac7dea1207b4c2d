// The product and photo book editors on the DODI demo edition in the window
// sizes of a small screen, in English and German, each step a click at a
// point of the window: closed option popups show their whole choice at a
// 1200 pixel window; the calendar's start popup says that the catalogue
// offers those months only; the month pictures and the title page carry no
// words of any language; a picture dropped on a month's header beside its
// frame is not added, and the alert counts it in the words of one picture;
// at 1024 x 700 the book editor's bar lays its name, price, page label and
// buttons side by side. Grabbed into the build folder's "screenshots".
#include <QtTest>

#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "chrome/LMPopUpButton.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "designview/BRDManipulator.h"
#include "designview/BRDView.h"
#include "editors/BRBookListView.h"
#include "editors/BRProductOptionsView.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/LMPageController.h"
#include "editors/ProductDisplay.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"
#include "model/product/LMPageModel.h"
#include "platform/Bundle.h"
#include "prints/PrintsTestSupport.h"
#include "renderer/BRRenderer.h"
#include "support/UserInput.h"

#include "DemoLabWindow.h"

namespace {

// The largest step between neighbouring pixels of a picture, in any colour
// channel: a written word has edges that a wordless picture's soft shapes lack.
int sharpestStep(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int sharpest = 0;
    const auto step = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
    };
    for (int y = 0; y + 1 < image.height(); ++y)
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb here = image.pixel(x, y);
            sharpest = std::max({sharpest, step(here, image.pixel(x + 1, y)), step(here, image.pixel(x, y + 1))});
        }
    return sharpest;
}

// Whether any of the rectangles of the widgets overlap.
QString overlapping(const QList<QWidget *> &widgets)
{
    for (int i = 0; i < widgets.size(); ++i)
        for (int j = i + 1; j < widgets.size(); ++j)
            if (widgets.at(i)->geometry().intersects(widgets.at(j)->geometry()))
                return widgets.at(i)->objectName() + QStringLiteral(" over ") + widgets.at(j)->objectName();
    return {};
}

} // namespace

class tst_EditorsInSmallWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("smallwindows")); }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void calendarsAtTwelveHundredPixels_data();
    void calendarsAtTwelveHundredPixels();
    void cardPopupAtTwelveHundredPixels_data() { languages(); }
    void cardPopupAtTwelveHundredPixels();
    void bookBarAtTenTwentyFour_data() { languages(); }
    void bookBarAtTenTwentyFour();

private:
    ProductDisplay *productDisplay() const
    {
        auto *adapter = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    // The edition in language, its main window size wide and high.
    void start(const QString &language, QSize size);
    static void languages();
    // The category's product of that id chosen in the list and opened with Return.
    void openFromTheList(const QString &category, const QString &id);
    // Every popup of the row lies whole where a click reaches it, each of its
    // choices drawn whole when chosen.
    void expectWholePopups(const BRProductOptionsView &row);
    // The month list's row clicked; the page it shows.
    BRDElementPtr clickMonth(int row);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

void tst_EditorsInSmallWindows::languages()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_EditorsInSmallWindows::calendarsAtTwelveHundredPixels_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("calendar");
    for (const char *language : {"English", "de"})
        for (const char *calendar : {"WallCalendar", "DeskCalendar"})
            QTest::addRow("%s, %s", language, calendar) << QString::fromLatin1(language) << QString::fromLatin1(calendar);
}

void tst_EditorsInSmallWindows::start(const QString &language, QSize size)
{
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    QWidget *main = m_window.controller->mainWindow();
    main->resize(size);
    main->move(main->screen()->availableGeometry().topLeft());
    QCoreApplication::processEvents();
    QCOMPARE(main->size(), size);
}

void tst_EditorsInSmallWindows::openFromTheList(const QString &category, const QString &id)
{
    m_window.clickCategory(category);
    ProductDisplay *display = productDisplay();
    QVERIFY(display);
    const BRProductList products = display->productList();
    int row = -1;
    for (int i = 0; i < products.size(); ++i)
        if (products.at(i)->productID() == id)
            row = i;
    QVERIFY2(row >= 0, qPrintable(id));
    QListView *table = display->tableView();
    table->scrollTo(table->model()->index(row, 0));
    QCoreApplication::processEvents();
    USER_CLICK_AT(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    QTest::keyClick(table->window()->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

void tst_EditorsInSmallWindows::expectWholePopups(const BRProductOptionsView &row)
{
    QVERIFY(!row.buttons().isEmpty());
    for (LMPopUpButton *popup : row.buttons()) {
        QString why;
        for (const QPoint &at : {QPoint(2, popup->height() / 2), QPoint(popup->width() - 3, popup->height() / 2)})
            QVERIFY2(testsupport::isUnderPoint(popup, at, &why), qPrintable(popup->currentText() + u' ' + why));
        const QRect title = popup->titleRect();
        for (int i = 0; i < popup->count(); ++i)
            QVERIFY2(popup->fontMetrics().horizontalAdvance(popup->itemText(i)) <= title.width(),
                     qPrintable(QStringLiteral("\"%1\" in %2 pixels").arg(popup->itemText(i)).arg(title.width())));
    }
}

BRDElementPtr tst_EditorsInSmallWindows::clickMonth(int row)
{
    ProductDisplay *display = productDisplay();
    QListView *months = display->pageController()->tableView();
    months->scrollTo(months->model()->index(row, 0));
    QCoreApplication::processEvents();
    QString why;
    const QPoint onRow = months->visualRect(months->model()->index(row, 0)).center();
    if (!testsupport::userClick(months->viewport(), onRow, &why))
        qWarning("month %d: %s", row, qPrintable(why));
    return display->designView()->rootElement();
}

void tst_EditorsInSmallWindows::calendarsAtTwelveHundredPixels()
{
    QFETCH(QString, language);
    QFETCH(QString, calendar);
    start(language, QSize(1200, 800));
    if (QTest::currentTestFailed())
        return;
    ProductDisplay *display = productDisplay();
    const QString offered = LMLocalizedString(QStringLiteral("The lab offers calendars starting in these months only."));
    QVERIFY(offered != QLatin1String("The lab offers calendars starting in these months only.")
            || language == QLatin1String("English"));

    {
        openFromTheList(QStringLiteral("Calendars"), calendar);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_window.controller->displayMode(), int(AppController::CalendarEditor));
        expectWholePopups(*display->optionsView());
        if (QTest::currentTestFailed())
            return;
        m_window.save(m_window.controller->mainWindow(),
                      QStringLiteral("smallwindow-%1-%2-1200").arg(language, calendar));

        // The start popup says where the other months went.
        LMPopUpButton *startPopup = display->optionsView()->buttons().first();
        const QPoint global = startPopup->mapToGlobal(startPopup->rect().center());
        QCOMPARE(QApplication::widgetAt(global), startPopup);
        QCOMPARE(QApplication::widgetAt(global)->toolTip(), offered);

        // The title page and every month show pictures without words.
        LMPageController *pages = display->pageController();
        const QString resources = QFileInfo(Bundle::main().resourcePath()).canonicalFilePath();
        int pictures = 0;
        QStringList seen;
        for (int row = 0; row < pages->numberOfRowsInTableView(); ++row) {
            const BRDElementPtr page = clickMonth(row);
            QCOMPARE(page, pages->pageModel()->designForPage(row));
            QList<BRDPhotoElementPtr> photos = page->allPhotoElements();
            if (const BRDPhotoElementPtr background = page->backgroundPhotoElement())
                photos << background;
            for (const BRDPhotoElementPtr &photo : std::as_const(photos)) {
                const QString path = QFileInfo(photo->imagePath()).canonicalFilePath();
                seen << photo->imagePath();
                if (path.isEmpty() || !path.startsWith(resources))
                    continue;
                ++pictures;
                const QImage image(path);
                QVERIFY2(!image.isNull(), qPrintable(path));
                QVERIFY2(sharpestStep(image) < 40, qPrintable(QStringLiteral("%1 has words: a step of %2")
                                                                  .arg(path).arg(sharpestStep(image))));
            }
        }
        QVERIFY2(pictures >= 13, qPrintable(seen.join(u' ')));
    }

    // A month of the wall calendar (its frame below its picture): pictures
    // dropped on its header beside the frame.
    if (calendar != QLatin1String("WallCalendar"))
        return;
    const BRDElementPtr month = clickMonth(2);
    BRDView *view = display->designView();
    const QString folder = m_dir.filePath(QStringLiteral("header-") + language);
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 2; ++i)
        printstest::scenicPicture(folder, QStringLiteral("lake%1").arg(i), QSize(1600, 1000),
                                  QColor::fromHsv(i * 90, 150, 200));
    BRImageView *grid = m_window.showFolder(folder, 2);
    QVERIFY(grid);
    const QRectF page = view->renderer()->drawingRectForElement(*month, month.get(), *view);
    const QPointF header(page.center().x(), page.top() + page.height() * 0.2);
    const std::optional<QTransform> shown = view->manipulator()->printTransform();
    const QPoint onHeader = (shown ? shown->map(header) : header).toPoint();
    const QString title = LMLocalizedString(QStringLiteral("Paste Error"));
    for (int count : {1, 2}) {
        grid->unselectAllCells();
        for (int i = 0; i < count; ++i)
            QVERIFY(grid->selectCellAtIndex(i));
        const std::unique_ptr<QMimeData> payload(grid->dragPayload());
        m_window.alerts->alerts.clear();
        m_window.alerts->name = QStringLiteral("smallwindow-%1-header-drop-%2").arg(language).arg(count);
        QString why;
        testsupport::userDrop(payload.get(), view, onHeader, &why);
        m_window.alerts->name.clear();
        // No frame of the calendar took a picture, and the alert says how many were not added.
        for (int row = 0; row < display->pageController()->numberOfRowsInTableView(); ++row)
            for (const BRDPhotoElementPtr &photo :
                 display->pageController()->pageModel()->designForPage(row)->allPhotoElements())
                QVERIFY2(!photo->imagePath().startsWith(folder), qPrintable(photo->imagePath()));
        QCOMPARE(m_window.alerts->alerts.size(), 1);
        QCOMPARE(m_window.alerts->alerts.first().title, title);
        const bool german = language == QLatin1String("de");
        const QString expected = count == 1
            ? (german ? QStringLiteral("1 Bild wurde nicht hinzugefügt") : QStringLiteral("1 picture was not added"))
            : (german ? QStringLiteral("2 Bilder wurden nicht hinzugefügt") : QStringLiteral("2 pictures were not added"));
        QCOMPARE(m_window.alerts->alerts.first().message, expected);
    }
}

void tst_EditorsInSmallWindows::cardPopupAtTwelveHundredPixels()
{
    QFETCH(QString, language);
    start(language, QSize(1200, 800));
    if (QTest::currentTestFailed())
        return;
    openFromTheList(QStringLiteral("PhotoCards"), QStringLiteral("FoldedCard"));
    if (QTest::currentTestFailed())
        return;
    expectWholePopups(*productDisplay()->optionsView());
    m_window.save(m_window.controller->mainWindow(), QStringLiteral("smallwindow-%1-card-1200").arg(language));
}

void tst_EditorsInSmallWindows::bookBarAtTenTwentyFour()
{
    QFETCH(QString, language);
    start(language, QSize(1024, 700));
    if (QTest::currentTestFailed())
        return;
    auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
    BookDisplay *editor = adapter ? adapter->display() : nullptr;
    QVERIFY(editor);
    QSignalSpy loaded(editor, &BookDisplay::bookLoaded);
    openFromTheList(QStringLiteral("PhotoBooks"), QStringLiteral("Softcover"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 60000));
    QCOMPARE(m_window.controller->displayMode(), int(AppController::BookEditor));
    BookDisplayWindow &w = editor->views();
    // Spread 5, paged to with Photo Book > Next Page: "Pages 8 + 9".
    m_window.save(m_window.controller->mainWindow(), QStringLiteral("smallwindow-%1-book-cover-1024x700").arg(language));
    QAction *next = m_window.controller->menuItem(QStringLiteral("showNextBookPage"));
    auto *menu = next ? qobject_cast<QMenu *>(next->parent()) : nullptr;
    QVERIFY(menu);
    for (int step = 0; step < 5 && editor->indexOfPage() < 5; ++step) {
        QMetaObject::invokeMethod(menu, "aboutToShow");
        QVERIFY(next->isEnabled());
        next->trigger();
    }
    QCOMPARE(editor->indexOfPage(), 5);
    QCoreApplication::processEvents();
    m_window.save(m_window.controller->mainWindow(), QStringLiteral("smallwindow-%1-book-1024x700").arg(language));

    // Side by side in the bar, each whole where a click reaches it.
    QList<QWidget *> shown;
    for (QWidget *child : w.mPageBackgroundView->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->geometry().isEmpty())
            shown << child;
    QVERIFY(shown.contains(w.mBookPrice.data()));
    QVERIFY(shown.contains(w.mPageLabelGroup.data()));
    const QString over = overlapping(shown);
    QVERIFY2(over.isEmpty(), qPrintable(over));
    QVERIFY(w.mPageBackgroundView->rect().contains(w.mBookPrice->geometry()));
    QString why;
    QVERIFY2(testsupport::isUnderPoint(w.mBookPrice, QPoint(-1, -1), &why), qPrintable(why));
    QVERIFY(w.mBookPrice->width() >= w.mBookPrice->sizeHint().width());
    QVERIFY(w.mPageNumberDisplay->width() >= w.mPageNumberDisplay->sizeHint().width());
    QVERIFY2(testsupport::isUnderPoint(w.mPageNumberDisplay, QPoint(-1, -1), &why), qPrintable(why));
    // The book's popups show their whole choice too.
    expectWholePopups(*w.mBookOptionsView);
}

QTEST_MAIN_ON_DESKTOP_SCREEN(tst_EditorsInSmallWindows)
#include "tst_EditorsInSmallWindows.moc"
