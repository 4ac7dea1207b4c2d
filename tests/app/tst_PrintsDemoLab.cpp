// The prints screen as a customer meets it on the demo editions, their prices
// from the fake lab: the Prints button lists the formats, four pictures of a
// folder, as the browser hands them on, go onto the clicked 10 x 15 row,
// a double click opens the panel, Add Copy and Add to Cart put them into the
// cart with the lab's prices. The KORB edition shows the pocket counter. The
// main window and the alerts are grabbed in English and German into the
// build folder's "screenshots".
#include <QtTest>

#include <QImage>
#include <QPushButton>
#include <QThreadPool>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/LMCategoryButtons.h"
#include "app/PrintsDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/PrintsDisplay.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "GrabbingPresenter.h"
#include "QuietServices.h"

namespace {

// A JPEG of that size, its colour telling the pictures apart.
QString writePrintsDemoPicture(const QString &folder, const QString &name, QSize size, QColor colour)
{
    const QString path = folder + u'/' + name + QStringLiteral(".jpg");
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPEG", 80) ? path : QString();
}

} // namespace

class tst_PrintsDemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void picturesOntoTenByFifteen_data();
    void picturesOntoTenByFifteen();
    void pocketPanelOfTheKORBEdition_data();
    void pocketPanelOfTheKORBEdition();

private:
    void start(const QString &language, const QString &bundle);
    void clickCategory(const QString &name);
    void clickRow(const BRProductPtr &format, bool twice);
    PrintsDisplay *prints() const;
    BRProductPtr format(const QString &path) const;
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_lab;
};

void tst_PrintsDemoLab::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_lab = FakeLab::uniqueName(QStringLiteral("printsdemo"));
}

void tst_PrintsDemoLab::cleanup()
{
    m_controller.reset();
    m_alerts.reset();
    QThreadPool::globalInstance()->waitForDone();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_PrintsDemoLab::start(const QString &language, const QString &bundle)
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    BRShoppingCart::resetForTests();
    AppStartup::registerLabProtocols();
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
    m_controller->mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->mainWindow()));
}

void tst_PrintsDemoLab::clickCategory(const QString &name)
{
    const int index = m_controller->buttonIndexForName(name);
    for (LMButton *button : m_controller->buttonsView()->findChildren<LMButton *>()) {
        if (button->tag() == index && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button for ") + name));
}

void tst_PrintsDemoLab::clickRow(const BRProductPtr &format, bool twice)
{
    BRListTableView *table = prints()->tableView();
    const int row = int(prints()->productList().indexOf(format));
    QVERIFY(row >= 0);
    const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
}

PrintsDisplay *tst_PrintsDemoLab::prints() const
{
    auto *adapter = dynamic_cast<PrintsDisplayAdapter *>(m_controller->screens().printsDisplay.get());
    return adapter ? &adapter->display() : nullptr;
}

BRProductPtr tst_PrintsDemoLab::format(const QString &path) const
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
}

void tst_PrintsDemoLab::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QTest::qWait(400); // the split view's animation
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/prints-") + name + QStringLiteral(".png")));
}

void tst_PrintsDemoLab::picturesOntoTenByFifteen_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_PrintsDemoLab::picturesOntoTenByFifteen()
{
    QFETCH(QString, language);
    start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;

    // The lab's prices reach the catalogue.
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_lab));
    m_controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 20000);
    m_alerts->alerts.clear();

    // The Prints button lists the formats; the 10 x 15 row is clicked.
    clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    QVERIFY(!display->isHidden());
    const BRProductPtr tenByFifteen = format(QStringLiteral("Prints.10x15"));
    QVERIFY(tenByFifteen && tenByFifteen->protocolData());
    clickRow(tenByFifteen, false);
    QCOMPARE(display->selectedProductInListView(), tenByFifteen);

    // Four pictures of a folder, one too small for 10 x 15.
    const QString pictures = m_dir.path() + u'/' + language;
    QVERIFY(QDir().mkpath(pictures));
    const QString small = writePrintsDemoPicture(pictures, QStringLiteral("d-small"), QSize(820, 550), QColor(60, 90, 160));
    QStringList paths{writePrintsDemoPicture(pictures, QStringLiteral("a-beach"), QSize(2400, 1600), QColor(220, 160, 60)),
                      writePrintsDemoPicture(pictures, QStringLiteral("b-field"), QSize(2400, 1600), QColor(90, 160, 70)),
                      writePrintsDemoPicture(pictures, QStringLiteral("c-roof"), QSize(2400, 1600), QColor(180, 60, 60)), small};
    QVERIFY(!paths.contains(QString()));
    // What the browser's Return hands on for its selected pictures.
    QVariantList picked;
    for (const QString &path : paths)
        picked << path;
    m_controller->processImages(picked);
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(tenByFifteen);
    QVERIFY(item);
    QCOMPARE(item->notOrderedImages().size(), 4);
    QVERIFY(m_alerts->alerts.isEmpty());
    save(m_controller->mainWindow(), language + QStringLiteral("-list"));

    // The row warns of the small picture and shows the total and the lab's unit price.
    auto *cell = qobject_cast<BRPrintsCell *>(display->tableView()->itemDelegate());
    QVERIFY(cell);
    cell->setObjectValue(QVariant::fromValue(tenByFifteen));
    QVERIFY(cell->qualityLevel());
    // The row writes "Low quality!" beside the badge unless the edition shows the format there.
    QVERIFY(!BRPreferences::preferences()->bundleBoolValue(BRBundleShowFormatInsteadOfQuality));
    const float unit = tenByFifteen->protocolData()->defaultPrice() + tenByFifteen->protocolData()->offsetPrice();
    TMSProtocol *lab = LMProtocolController::sharedController()->networkProtocol();
    const float total =
        lab->calculatedPriceForPrints(printentries::toVariantList(item->notOrderedImages()), tenByFifteen) / 100.0f;
    QVERIFY(total > unit);
    QCOMPARE(cell->priceString().value_or(QString()),
             cell->formatter().stringFromNumber(double(total)) + QStringLiteral(" / ")
                 + cell->formatter().stringFromNumber(double(unit)));

    // A double click on the row opens the panel; only the small picture has the badge.
    clickRow(tenByFifteen, true);
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    BRPrintsImageView *printsGrid = display->imageView();
    QTRY_COMPARE(printsGrid->numberOfImages(), 4);
    for (int index = 0; index < printsGrid->numberOfImages(); ++index) {
        const std::shared_ptr<BRImage> image = printsGrid->imageAtIndex(index);
        QVERIFY(image);
        QCOMPARE(printsGrid->willDrawQualityIndicatorForImage(image.get()), image->path() == QFileInfo(small).canonicalFilePath() || image->path() == small);
    }
    save(m_controller->mainWindow(), language + QStringLiteral("-panel"));

    // Add Copy on the first picture, then Add to Cart.
    printsGrid->setFocus();
    QTest::qWait(50);
    const QString copied = printsGrid->attributesAtIndex(0).value(QStringLiteral("ImagePath")).toString();
    printsGrid->unselectAllCells();
    printsGrid->selectCellAtIndex(0);
    display->imageViewChangedSelection(printsGrid);
    QVERIFY(display->addCopyButton()->isEnabled());
    QTest::mouseClick(display->addCopyButton(), Qt::LeftButton);
    QCOMPARE(item->dictionaryForImageAtPath(copied).count, 2);
    QVERIFY(display->orderButton()->isEnabled());
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    QVERIFY(item->notOrderedImages().isEmpty());
    QCOMPARE(item->imagesToOrder().size(), 4);
    QCOMPARE(printentries::countPrints(item->imagesToOrder()), 5);
    const int cents = int(lab->calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), tenByFifteen));
    QCOMPARE(cents, qRound(5 * tenByFifteen->protocolData()->defaultPrice() * 100));
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->priceInfo().value(TMSCartProducts).toInt(), cents);

    // The two alerts of the screen, as the customer sees them.
    m_alerts->name = QStringLiteral("prints-") + language + QStringLiteral("-alert-cart-full");
    cartfullalert::run(0);
    clickCategory(QStringLiteral("Prints"));
    clickRow(tenByFifteen, false);
    const QString portrait = writePrintsDemoPicture(pictures, QStringLiteral("e-portrait"), QSize(1500, 2000), QColor(120, 80, 160));
    m_alerts->name = QStringLiteral("prints-") + language + QStringLiteral("-alert-format");
    m_controller->processImages({portrait});
    m_alerts->name.clear();
    QCOMPARE(m_alerts->alerts.size(), 2);
    QCOMPARE(m_alerts->alerts.at(1).title, LMLocalizedString(QStringLiteral("msgDetermineOptimalFormatTitle")));
    // Yes: the picture went to the 3:4 format.
    const BRPrintsCartItemPtr threeByFour =
        BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format(QStringLiteral("Prints.10x13")));
    QVERIFY(threeByFour);
    QCOMPARE(threeByFour->notOrderedImages().size(), 1);
}

void tst_PrintsDemoLab::pocketPanelOfTheKORBEdition_data()
{
    picturesOntoTenByFifteen_data();
}

void tst_PrintsDemoLab::pocketPanelOfTheKORBEdition()
{
    QFETCH(QString, language);
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path() + QStringLiteral("/korb-") + language,
                                                            FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    start(language, bundle);
    if (QTest::currentTestFailed())
        return;

    clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr pocket = format(QStringLiteral("Prints.5x7"));
    QVERIFY(pocket && pocket->protocolData());
    const int covered = pocket->protocolData()->coveredByPocket();
    QVERIFY(covered > 3);
    QVERIFY(display->productList().contains(pocket));
    clickRow(pocket, false);
    QVariantList paths;
    for (int index = 0; index < 3; ++index)
        paths << writePrintsDemoPicture(m_dir.path(), QStringLiteral("pocket-%1").arg(index), QSize(1200, 1800),
                                        QColor::fromHsv(index * 90, 140, 200));
    m_controller->processImages(paths);
    clickRow(pocket, true);
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    QVERIFY(display->pocketContentsBackground()->isVisible());
    QCOMPARE(display->pocketContents()->text(), QStringLiteral("3 / %1").arg(covered));
    QVERIFY(display->productInfo()->text().startsWith(LMLocalizedString(QStringLiteral("PocketPhoto"))));
    QTRY_COMPARE(display->imageView()->numberOfImages(), 3);
    save(m_controller->mainWindow(), language + QStringLiteral("-korb-pocket"));

    // A plain format takes the pocket controls' room back.
    clickCategory(QStringLiteral("Prints"));
    clickRow(format(QStringLiteral("Prints.10x15")), true);
    QVERIFY(!display->pocketContentsBackground()->isVisible());
}

QTEST_MAIN(tst_PrintsDemoLab)
#include "tst_PrintsDemoLab.moc"
