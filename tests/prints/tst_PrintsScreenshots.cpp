// The product lists on the demo edition, grabbed in English and German into
// the build folder's "screenshots" folder for a look: a product list, a
// prints list with pictures laid through the cart and a quality warning, the
// information window and the prints grid with a crop, a fit-in print,
// badges and a cell in crop editing. Every word must have its text.
#include <QtTest>

#include <QPainter>

#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/printing/BRPrintProduct.h"
#include "platform/CredentialStore.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/BRPrintsImageViewDelegate.h"
#include "prints/LMPrintImageViewCell.h"
#include "prints/LMProductInfoWindowController.h"
#include "prints/ListDisplay.h"

#include "PrintsTestSupport.h"

using namespace printstest;

namespace {

// Draws its rows with BRPrintsCell in place of the list's own cell. printsList() casts the table's
// delegate back to that type, so the class named here and the one in that cast must stay the same.
class PrintsList : public ListDisplay
{
public:
    BRProductCell *customCell() override { return new BRPrintsCell; }
};

// Rates the grid's pictures for a 10 x 15 print.
class GridDelegate : public BRPrintsImageViewDelegate
{
public:
    // Pastes and drops are answered with false and the next two calls do nothing, because the grid
    // here is only filled once and grabbed.
    bool listTableViewReceivedPaste(QObject *) override { return false; }
    bool listTableViewReceivedDrag(const QMimeData *) override { return false; }
    void removeImageWithAttributes(const QVariantMap &, const BRProductPtr &, bool, bool) override {}
    void dumpCuttedImage(QObject *) override {}
    std::optional<QSizeF> printSizeInMillimeterForImage(const BRImage &, BRImageView *) override
    {
        // One size for each picture, so their ratings differ by pixels alone: 400 pixels over 152
        // mm are about 2.6 per mm, 3000 pixels about 19.7.
        return QSizeF(102, 152);
    }
    std::optional<float> printResolutionForImage(const BRImage &, BRImageView *) override { return 10.0f; }
};

} // namespace

class tst_PrintsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void screens_data();
    void screens();

private:
    // These methods are not slots, so Qt Test does not run them as tests of their own. screens()
    // calls them for each language, and startEdition() has to come first.
    void startEdition(const QString &language);
    QString picture(const QString &name, QSize size, QColor color);
    void save(QWidget *widget, const QString &name);
    void productList();
    void printsList();
    void informationWindow();
    void grid();

    // Lives for one language: startEdition() makes it and cleanup() drops it.
    std::unique_ptr<TemporaryHome> m_home;
    // Lives for the whole run, so both languages find the same picture files. The folder is
    // removed with the test object.
    std::unique_ptr<QTemporaryDir> m_pictures;
    QString m_folder;
    // Part of each grab's file name, so it has to be set before the first save().
    QString m_language;
};

void tst_PrintsScreenshots::initTestCase()
{
    // An unset variable or a wrong path fails here, and Qt Test then runs none of the test
    // functions.
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    // The folder stands beside the bundle, outside the temporary ones, so the grabs are still
    // there after the run.
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_pictures = std::make_unique<QTemporaryDir>();
}

void tst_PrintsScreenshots::cleanup()
{
    // Recording stops before the list is cleared, so that texts asked for during the steps below
    // are not collected for the next language.
    missingkeys::setRecording(false);
    missingkeys::clear();
    // The information window is shared and outlives screens(). The other windows are locals of
    // their methods and are gone by now.
    LMProductInfoWindowController::sharedInfo()->window()->hide();
    LMProtocolController::setProtocolFactory(nullptr);
    PrintsEdition::reset();
    LMLocale::resetForTests();
    // The home goes last, so that the resets above still run with it in place.
    m_home.reset();
}

void tst_PrintsScreenshots::startEdition(const QString &language)
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        return std::make_unique<FixtureProtocol>();
    });
    // The bundle path, the credential store and the protocol factory are set before this reset, so
    // whatever is built from here on is built with them in place.
    PrintsEdition::reset();
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    // Lab prices as a protocol attaches them.
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    const QList<std::pair<QString, float>> prices{
        {"Prints.9x13", 0.15f},  {"Prints.10x15", 0.19f}, {"Prints.13x18", 0.39f},
        {"Prints.20x30", 1.99f}, {"Calendars.WallCalendar.A3January", 24.95f},
        {"Calendars.WallCalendar.A3July", 24.95f}, {"Calendars.DeskCalendar", 14.95f}};
    for (const auto &[path, amount] : prices) {
        const BRProductPtr product = root->childForProductIDPath(path);
        // The product is used through its pointer just below, so a path the edition lacks fails
        // here and is named in the message.
        QVERIFY2(product, qPrintable(path));
        const QSizeF size(product->attribute(QStringLiteral("width")).toDouble(),
                          product->attribute(QStringLiteral("height")).toDouble());
        price(product, amount, size);
    }
    // The one product priced with two steps, at 1 and at 50, and with its size given here instead
    // of read from its attributes.
    price(root->childForProductIDPath(QStringLiteral("Prints.5x7")), 0.39f, QSizeF(51, 76),
          {{1, 0.39f}, {50, 0.29f}});
    // Cleared and switched on only after the setup, so that the recorded keys are those the four
    // screens ask for.
    missingkeys::clear();
    missingkeys::setRecording(true);
}

QString tst_PrintsScreenshots::picture(const QString &name, QSize size, QColor color)
{
    // The names "lake", "small" and "dunes" are used by both printsList() and grid(). Size and
    // colour must agree in both places, because the files share one folder.
    return scenicPicture(m_pictures->path(), name, size, color);
}

void tst_PrintsScreenshots::save(QWidget *widget, const QString &name)
{
    // Pending paints and late updates get a turn of the event loop before the grab. The German
    // grid, for instance, becomes "prints-de-grid.png", replacing the one from an earlier run.
    QCoreApplication::processEvents();
    QTest::qWait(100);
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/prints-") + m_language + u'-' + name + QStringLiteral(".png")));
}

void tst_PrintsScreenshots::screens_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_PrintsScreenshots::screens()
{
    QFETCH(QString, language);
    m_language = language;
    startEdition(language);
    productList();
    printsList();
    informationWindow();
    grid();
    // Read once after all four screens, so one run reports the missing texts of each. They are
    // printed before the check, since a failing check leaves the method.
    const QStringList missing = missingkeys::recorded();
    for (const QString &key : missing)
        qInfo("no text for \"%s\"", qPrintable(key));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + QStringLiteral(" keys without a text")));
}

void tst_PrintsScreenshots::productList()
{
    // Declared before the list so that it is destroyed after it: the list is given the host's
    // address.
    FakeListHost host;
    host.window.resize(420, 520);
    host.grid->hide();
    host.centre->hide();
    ListDisplay list;
    list.setAppController(&host);
    list.awakeFromNib();
    list.setProductCategoryIdentifier(QStringLiteral("Calendars"));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    save(&host.window, QStringLiteral("calendars"));
}

void tst_PrintsScreenshots::printsList()
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    // The group goes into the cart before its formats are asked for, as the items returned for
    // them are used without a check.
    cart->addPrintObject(root->childForProductIDPath(QStringLiteral("root.Prints")));
    const BRPrintsCartItemPtr classic = cart->printsItemForProduct(root->childForProductIDPath(QStringLiteral("Prints.10x15")));
    // The three shapes are 3:2, 2:3 and 2:1: one like the format, one upright and one too wide for
    // it.
    classic->addImage(picture(QStringLiteral("lake"), QSize(3000, 2000), QColor(60, 110, 190)), 2);
    classic->addImage(picture(QStringLiteral("forest"), QSize(2000, 3000), QColor(50, 140, 70)), 1);
    classic->addImage(picture(QStringLiteral("dunes"), QSize(3000, 1500), QColor(200, 140, 60)), 3);
    const BRPrintsCartItemPtr large = cart->printsItemForProduct(root->childForProductIDPath(QStringLiteral("Prints.20x30")));
    // The picture for the quality warning: 400 pixels on the long side of a 20x30 print are far
    // too few.
    large->addImage(picture(QStringLiteral("small"), QSize(400, 300), QColor(150, 70, 150)), 1);
    FakeListHost host;
    host.window.resize(420, 560);
    host.grid->hide();
    host.centre->hide();
    PrintsList list;
    list.setAppController(&host);
    list.awakeFromNib();
    list.setProductCategoryIdentifier(QStringLiteral("Prints"));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    // The previews arrive and their rows are drawn again.
    QTest::qWait(300);
    auto *cell = qobject_cast<BRPrintsCell *>(list.tableView()->itemDelegate());
    QVERIFY(cell);
    // One cell serves as delegate for all rows, so it must be told which product it stands for
    // before its quality is asked.
    cell->setObjectValue(QVariant::fromValue(large->product()));
    // The level may come late, so it is asked for again until it is there with a valid colour.
    // Only then is the list grabbed.
    QTRY_VERIFY(cell->qualityLevel() && cell->qualityLevel()->color().isValid());
    save(&host.window, QStringLiteral("prints"));
}

void tst_PrintsScreenshots::informationWindow()
{
    const BRProductPtr wall = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Calendars.WallCalendar"));
    LMProductInfoWindowController::sharedInfo()->showWindowForProduct(wall);
    QWidget *window = LMProductInfoWindowController::sharedInfo()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    save(window, QStringLiteral("information"));
}

void tst_PrintsScreenshots::grid()
{
    const BRProductPtr format = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15"));
    const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
    // Builds the attributes of one picture. The cut is given twice, in the print info and in the
    // record itself, and the optimisation key is left out instead of being set to false.
    auto record = [&](const QString &path, int operation, bool optimized) {
        QVariantMap info{{LMPrintInfoOptionKey, LMCutTypeClassic23}};
        if (optimized)
            info.insert(LMPrintInfoOptimizationKey, true);
        return QVariantMap{{QStringLiteral("ImagePath"), path},
                           {QStringLiteral("PrintInfo"), QVariant::fromValue(LMPrintInfo::printInfoWithName(
                                                             QStringLiteral("grid"), printFormat, operation, info))},
                           {QStringLiteral("Cut"), LMCutTypeClassic23},
                           {QStringLiteral("Product"), QVariant::fromValue(format)}};
    };
    QWidget window;
    window.resize(820, 520);
    auto *grid = new BRPrintsImageView(&window);
    grid->setGeometry(window.rect());
    GridDelegate delegate;
    grid->setPrintsDelegate(&delegate);
    // Pictures and numbers pair up by position: lake 3, pano 1, small 2, dunes 1. Only the pano is
    // fitted in and optimised.
    grid->addImagesWithAttributes(
        {record(picture(QStringLiteral("lake"), QSize(3000, 2000), QColor(60, 110, 190)), LMPrintOperationCrop, false),
         record(picture(QStringLiteral("pano"), QSize(3600, 1200), QColor(190, 90, 60)), LMPrintOperationFit, true),
         record(picture(QStringLiteral("small"), QSize(400, 300), QColor(150, 70, 150)), LMPrintOperationCrop, false),
         record(picture(QStringLiteral("dunes"), QSize(3000, 1500), QColor(200, 140, 60)), LMPrintOperationCrop, false)},
        {3, 1, 2, 1});
    grid->changeZoom(0.4f);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(200);
    grid->imageAtIndex(3);
    // The cast is unchecked and relies on the grid making cells of this type. Index 3 is the dunes
    // picture: at 3000 x 1500 on 152 x 102 the crop keeps about 2235 pixels of its width, which
    // leaves room to move it.
    auto *edited = static_cast<LMPrintImageViewCell *>(grid->objectAtIndex(3));
    grid->unselectAllCells();
    grid->selectCellAtIndex(3);
    edited->setEditing(true);
    // Only asks for a repaint; the event loop turns in save() carry it out before the grab.
    grid->viewport()->update();
    save(&window, QStringLiteral("grid"));
}

QTEST_MAIN(tst_PrintsScreenshots)
#include "tst_PrintsScreenshots.moc"
