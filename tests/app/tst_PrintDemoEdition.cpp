// The print demo edition as a customer meets it: an edition without a cart
// whose photo book editor prints the book. From the main window on a
// desktop-sized screen, every step a click or key at a point of a window:
// Photo Books by its button, pictures selected and one double-clicked into a
// new book, the editor's Print Book button, the save question answered, the
// print dialog given a PDF file and its Print button clicked. The PDF holds
// every printed page with the book's pictures on it; nothing reaches a cart.
// The editor and the dialog are grabbed in English and German. Prints and
// designed products have no cart to go to here: neither the prints panel
// nor the product editor offers one.
#include <QtTest>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

#include "app/AppStartup.h"
#include "app/BookDisplayAdapter.h"
#include "app/PrintsDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "core/BRBundleKeys.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPrintElement.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "editors/ProductDisplay.h"
#include "helpers/LMLocalizedString.h"
#include "model/product/BRProduct.h"
#include "prints/BRListTableView.h"
#include "prints/PrintsDisplay.h"
#include "support/UserInput.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabWindow.h"

using namespace bookeditore2e;

namespace {

constexpr int kPictureCount = 6;

// The print demo edition, built beside the demo edition.
QString printEditionBundle()
{
    return QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/LumaroPrint");
}

// The colour a generated picture is filled with, read at its corner: the
// book's copies of the pictures have other names.
std::optional<QColor> pictureColour(const QString &path)
{
    const QImage picture(path);
    if (picture.isNull())
        return std::nullopt;
    return picture.pixelColor(2, 2);
}

QWidget *topLevelNamed(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

} // namespace

class tst_PrintDemoEdition : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_window.prepare(QStringLiteral("printdemo"));
        QVERIFY2(QFileInfo::exists(printEditionBundle() + QStringLiteral("/Contents/Resources/PrintEdition.plist")),
                 "the print demo edition is not built");
    }
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void customerPrintsABook_data();
    void customerPrintsABook();
    void noCartToAddTo_data() { customerPrintsABook_data(); }
    void noCartToAddTo();

private:
    void startEdition(const QString &language, std::unique_ptr<ScriptedPanels> panels);
    // No button the customer can see in the main window offers the cart.
    void checkNoCartButton(const QString &where);
    // Opens a row of the product list shown, by a click and Return.
    void openRow(ListDisplay *list, const BRProductPtr &product);
    void clickCategoryButton(const QString &name) { m_window.userClickCategory(name); }
    void typeInto(QLineEdit *edit, const QString &text);
    void checkPrintedPages(const BRBook &book, const QString &pdf);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

// Focus by a click, all selected and replaced by keys to the edit's window.
void tst_PrintDemoEdition::typeInto(QLineEdit *edit, const QString &text)
{
    USER_CLICK(edit);
    QTRY_VERIFY(edit->hasFocus());
    QWindow *window = edit->window()->windowHandle();
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_Delete);
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
    QCOMPARE(edit->text(), text);
}

void tst_PrintDemoEdition::customerPrintsABook_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    // Qt's own dialogs speak German once its translations are in (so German comes last).
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_PrintDemoEdition::startEdition(const QString &language, std::unique_ptr<ScriptedPanels> panels)
{
    m_window.start(language, printEditionBundle(), std::move(panels));
    AppStartup::installQtTranslations();
    // An edition without a cart that prints its books.
    QVERIFY(BRPreferences::preferences()->bundleBoolValue(BRBundleDisableShoppingCart));
    QVERIFY(BRPreferences::preferences()->bundleBoolValue(BRBundleEnablePrinting));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    m_window.controller->applicationDidFinishLaunching();
    QWidget *main = m_window.controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
    // The whole window lies on the screen, wider than the offscreen default.
    QVERIFY(main->width() > 800 && main->height() > 600);
}

void tst_PrintDemoEdition::checkNoCartButton(const QString &where)
{
    QWidget *main = m_window.controller->mainWindow();
    const QString addToCart = LMLocalizedString(QStringLiteral("Add to Cart"));
    for (QAbstractButton *button : main->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(main) || button->text() != addToCart)
            continue;
        const QPoint centre = button->mapTo(main, button->rect().center());
        QFAIL(qPrintable(QStringLiteral("%1 offers %2 (%3) at %4, %5")
                             .arg(where, addToCart, button->objectName())
                             .arg(centre.x())
                             .arg(centre.y())));
    }
}

void tst_PrintDemoEdition::openRow(ListDisplay *list, const BRProductPtr &product)
{
    QVERIFY(product);
    QListView *table = list->tableView();
    const int row = int(list->productList().indexOf(product));
    QVERIFY2(row >= 0, qPrintable(product->productIDPath()));
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    USER_CLICK_AT(table->viewport(), cell.center());
    QTest::keyClick(table->window()->windowHandle(), Qt::Key_Return);
    QCoreApplication::processEvents();
}

void tst_PrintDemoEdition::customerPrintsABook()
{
    QFETCH(QString, language);
    auto owned = std::make_unique<ScriptedPanels>();
    ScriptedPanels *panels = owned.get();
    startEdition(language, std::move(owned));
    if (QTest::currentTestFailed())
        return;
    QWidget *main = m_window.controller->mainWindow();

    // Photo Books by its button, the Softcover row current; a new book of pictures.
    clickCategoryButton(QStringLiteral("PhotoBooks"));
    if (QTest::currentTestFailed())
        return;
    selectSoftcoverRow(m_window);
    if (QTest::currentTestFailed())
        return;
    auto *adapter = dynamic_cast<BookDisplayAdapter *>(m_window.controller->screens().bookDisplay.get());
    BookDisplay *editor = adapter ? adapter->display() : nullptr;
    clickPicturesIntoNewBook(m_window, m_dir.filePath(QStringLiteral("pictures-") + language), kPictureCount, editor);
    if (QTest::currentTestFailed())
        return;
    const BRBookPtr book = editor->book();
    QVERIFY(book);

    // The order button prints in this edition, and says so.
    QPushButton *printButton = editor->views().mOrderButton;
    QCOMPARE(printButton->text(), LMLocalizedString(QStringLiteral("Print Book…")));
    if (language != QLatin1String("English"))
        QVERIFY(printButton->text() != QStringLiteral("Print Book…"));
    m_window.save(main, QStringLiteral("printdemo-%1-editor").arg(language));

    // The new book is saved first (the question answered Save), then the dialog opens.
    panels->savePath = m_dir.filePath(QStringLiteral("Printed-%1.pbf").arg(language));
    USER_CLICK(printButton);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QPrintDialog *>(topLevelNamed(QStringLiteral("bookPrintDialog"))), 60000);
    QVERIFY(QFileInfo::exists(panels->savePath));
    QVERIFY(!book->isModified());
    auto *dialog = qobject_cast<QPrintDialog *>(topLevelNamed(QStringLiteral("bookPrintDialog")));
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCoreApplication::processEvents();
    m_window.save(dialog, QStringLiteral("printdemo-%1-print-dialog").arg(language));

    // Into a PDF file, by its Print button.
    auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
    QVERIFY2(file && file->isVisible() && file->isEnabled(), "the dialog offers printing into a file");
    const QString pdf = m_dir.filePath(QStringLiteral("book-%1.pdf").arg(language));
    typeInto(file, pdf);
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QPushButton *print = nullptr;
    for (QAbstractButton *button : buttons->buttons())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            print = qobject_cast<QPushButton *>(button);
    QVERIFY(print);
    USER_CLICK(print);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(pdf) && !topLevelNamed(QStringLiteral("bookPrintProgress"))
                                 && !topLevelNamed(QStringLiteral("bookPrintDialog")),
                             120000);
    checkPrintedPages(*book, pdf);
    QVERIFY(BRShoppingCart::sharedShoppingCart()->items().isEmpty());
}

// The prints screen, the calendar editor and the card editor: the designs
// and the prints have no cart to go to, so nothing offers one, and Back
// still leads out of each.
void tst_PrintDemoEdition::noCartToAddTo()
{
    QFETCH(QString, language);
    startEdition(language, std::make_unique<ScriptedPanels>());
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    QWidget *main = controller->mainWindow();
    const auto product = [](const QString &path) {
        return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
    };

    // A format's prints panel.
    clickCategoryButton(QStringLiteral("Prints"));
    auto *printsAdapter = dynamic_cast<PrintsDisplayAdapter *>(controller->screens().printsDisplay.get());
    QVERIFY(printsAdapter);
    PrintsDisplay &prints = printsAdapter->display();
    openRow(&prints, product(QStringLiteral("Prints.10x15")));
    QTRY_COMPARE(prints.displayMode(), int(ListDisplay::DetailMode));
    QTRY_VERIFY(prints.formatsButton()->isVisible());
    QVERIFY(!prints.orderButton()->isVisible());
    checkNoCartButton(QStringLiteral("the prints panel"));
    m_window.save(main, QStringLiteral("printdemo-%1-prints").arg(language));
    USER_CLICK(prints.formatsButton());
    QTRY_COMPARE(prints.displayMode(), int(ListDisplay::ListMode));

    // The desk calendar, its buttons in the months' bar.
    auto *productsAdapter = dynamic_cast<ProductDisplayAdapter *>(controller->screens().productDisplay.get());
    QVERIFY(productsAdapter);
    ProductDisplay *products = productsAdapter->display();
    clickCategoryButton(QStringLiteral("Calendars"));
    openRow(products, product(QStringLiteral("Calendars.DeskCalendar")));
    QTRY_COMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(products->backButton()->parentWidget(), products->pagesToolbar());
    QTRY_VERIFY(products->backButton()->isVisible());
    QVERIFY(!products->orderButton()->isVisible());
    checkNoCartButton(QStringLiteral("the calendar editor"));
    m_window.save(main, QStringLiteral("printdemo-%1-calendar").arg(language));
    USER_CLICK(products->backButton());
    QTRY_VERIFY(controller->displayMode() != int(AppController::CalendarEditor));

    // The postcard, its buttons under the design.
    clickCategoryButton(QStringLiteral("PhotoCards"));
    openRow(products, product(QStringLiteral("PhotoCards.Postcard")));
    QTRY_COMPARE(controller->displayMode(), int(AppController::ProductEditor));
    QTRY_VERIFY(products->backButton()->isVisible());
    QVERIFY(!products->orderButton()->isVisible());
    checkNoCartButton(QStringLiteral("the card editor"));
    USER_CLICK(products->backButton());
    QTRY_VERIFY(controller->displayMode() != int(AppController::ProductEditor));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->items().isEmpty());
}

// As many pages as the book prints, each showing the pictures of its side.
void tst_PrintDemoEdition::checkPrintedPages(const BRBook &book, const QString &pdf)
{
    const int expected = std::max(1, book.printPageRange().length);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    QVERIFY2(details.contains(QStringLiteral("Pages:           %1\n").arg(expected)), qPrintable(details));
    const QString prefix = m_dir.filePath(QStringLiteral("printed"));
    for (const QString &old : QDir(m_dir.path()).entryList({QStringLiteral("printed-*.png")}, QDir::Files))
        QFile::remove(m_dir.filePath(old));
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("12"), QStringLiteral("-png"), pdf, prefix}),
             0);
    const QStringList pages = QDir(m_dir.path()).entryList({QStringLiteral("printed-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(int(pages.size()), expected);
    int pictures = 0;
    for (int page = 0; page < expected; ++page) {
        const BRDPrintElementPtr side = book.printPageAtIndex(book.printPageRange().location + page);
        const QImage image(m_dir.filePath(pages.at(page)));
        for (const BRDPhotoElementPtr &photo : side ? side->allPhotoElements() : QList<BRDPhotoElementPtr>()) {
            const std::optional<QColor> colour = pictureColour(photo->imagePath());
            if (!colour)
                continue;
            ++pictures;
            int near = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    near += qAbs(qRed(pixel) - colour->red()) < 40 && qAbs(qGreen(pixel) - colour->green()) < 40
                        && qAbs(qBlue(pixel) - colour->blue()) < 40;
                }
            QVERIFY2(near > 4, qPrintable(QStringLiteral("printed page %1 shows %2").arg(page + 1).arg(photo->imagePath())));
        }
    }
    QVERIFY2(pictures > 0, "the printed pages hold the book's pictures");
}

QTEST_MAIN_ON_DESKTOP_SCREEN(tst_PrintDemoEdition)
#include "tst_PrintDemoEdition.moc"
