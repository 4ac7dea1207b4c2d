// The print settings on the demo edition, grabbed in English and German into
// the build folder's "screenshots" folder for a look: the product, action
// and context menus of a 10 x 15 format, the quality sheet, the cut-option
// sheet, the index print sheet with its progress and an index page. Every
// word must have its text.
#include <QtTest>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "model/printing/BRPrintProduct.h"
#include "platform/CredentialStore.h"
#include "prints/IndexPrintController.h"
#include "prints/LMPrintOptionsPopup.h"
#include "prints/PrintsDisplay.h"
#include "prints/QualityPopup.h"

#include "PrintsTestSupport.h"

using namespace printstest;

// Each language row runs screens() once: startEdition() builds a fresh home, catalogue and locale,
// screens() drives the display by calls and clicks, and save() writes what it grabs. m_home lasts
// for one row and goes in cleanup(), while m_pictures and m_folder serve the whole run. m_language
// becomes part of each file name, so the rows do not overwrite each other's pictures.
class tst_PrintSettingsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void screens_data();
    void screens();

private:
    void startEdition(const QString &language);
    QString picture(const QString &name, QSize size, QColor color);
    void save(QWidget *widget, const QString &name);
    void saveMenu(QMenu *menu, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_pictures;
    QString m_folder;
    QString m_language;
};

void tst_PrintSettingsScreenshots::initTestCase()
{
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    // An unset variable gives an empty path, which does not exist, so the run stops here and
    // QtTest runs none of the language rows.
    QVERIFY(QFileInfo::exists(bundle));
    // The folder lies beside the bundle, not in it: /build/app gives /build/screenshots.
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_pictures = std::make_unique<QTemporaryDir>();
}

// QtTest calls this after each row, also after a failed check, so the global state is undone here
// and not at the end of screens().
void tst_PrintSettingsScreenshots::cleanup()
{
    missingkeys::setRecording(false);
    missingkeys::clear();
    LMProtocolController::setProtocolFactory(nullptr);
    PrintsEdition::reset();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_PrintSettingsScreenshots::startEdition(const QString &language)
{
    // The home, the credential store, the bundle path and the protocol factory are in place before
    // sharedModel() is asked for below.
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    // The kind asked for is ignored: each request gets a new FixtureProtocol.
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        return std::make_unique<FixtureProtocol>();
    });
    PrintsEdition::reset();
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    // The price comes from this table, the size from the product's own width and height
    // attributes. A path the catalogue lacks is named in the failure.
    for (const auto &[path, amount] : QList<std::pair<QString, float>>{
             {"Prints.9x13", 0.15f}, {"Prints.10x13", 0.17f}, {"Prints.10x15", 0.19f}, {"Prints.13x18", 0.39f}, {"Prints.20x30", 1.99f}}) {
        const BRProductPtr product = root->childForProductIDPath(path);
        QVERIFY2(product, qPrintable(path));
        price(product, amount,
              QSizeF(product->attribute(QStringLiteral("width")).toDouble(), product->attribute(QStringLiteral("height")).toDouble()));
    }
    // The list is emptied before recording starts, so nothing noted during the set-up counts in
    // the check at the end of screens().
    missingkeys::clear();
    missingkeys::setRecording(true);
}

QString tst_PrintSettingsScreenshots::picture(const QString &name, QSize size, QColor color)
{
    return scenicPicture(m_pictures->path(), name, size, color);
}

void tst_PrintSettingsScreenshots::save(QWidget *widget, const QString &name)
{
    // Pending layout and paint events get their turn before the grab. A picture that cannot be
    // written fails the check; a good one is named like printsettings-de-quality.png.
    QCoreApplication::processEvents();
    QTest::qWait(150);
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/printsettings-") + m_language + u'-' + name + QStringLiteral(".png")));
}

void tst_PrintSettingsScreenshots::saveMenu(QMenu *menu, const QString &name)
{
    // popup() returns at once, where exec() would wait for a choice, so the menu can be grabbed
    // while it is open. It is hidden afterwards so that it does not catch the next clicks.
    menu->popup(QPoint(40, 40));
    QTRY_VERIFY(menu->isVisible());
    save(menu, name);
    menu->hide();
}

void tst_PrintSettingsScreenshots::screens_data()
{
    // The value goes as it stands to resetForTests() and into the file names, hence
    // "printsettings-English-" and "printsettings-de-".
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_PrintSettingsScreenshots::screens()
{
    QFETCH(QString, language);
    m_language = language;
    startEdition(language);
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    BRShoppingCart::sharedShoppingCart()->addPrintObject(root->childForProductIDPath(QStringLiteral("root.Prints")));
    // Declared before the display and so destroyed after it, since the display is handed a pointer
    // to this host.
    FakeListHost host;
    host.window.resize(1000, 680);
    PrintsDisplay display;
    display.setAppController(&host);
    display.awakeFromNib();
    display.showListView();
    display.setProductCategoryIdentifier(QStringLiteral("Prints"));
    const BRProductPtr format = root->childForProductIDPath(QStringLiteral("Prints.10x15"));
    const int row = int(display.productList().indexOf(format));
    // indexOf() gives -1 for a format the list does not show, which would make an invalid index
    // below.
    QVERIFY(row >= 0);
    display.tableView()->selectionModel()->setCurrentIndex(display.tableView()->model()->index(row, 0),
                                                            QItemSelectionModel::ClearAndSelect);
    display.syncProductImageView();
    display.showDetailView();
    // One picture is small on purpose: 820 pixels over 15 cm are about 139 dots per inch, while
    // 3000 pixels give about 508. All four are close to the 3:2 of the format.
    display.addImagesWithAttributesToSelectedProduct(
        {picture(QStringLiteral("lake"), QSize(3000, 2000), QColor(60, 110, 190)),
         picture(QStringLiteral("small"), QSize(820, 550), QColor(150, 70, 150)),
         picture(QStringLiteral("dunes"), QSize(3000, 2000), QColor(200, 140, 60)),
         picture(QStringLiteral("forest"), QSize(2400, 1600), QColor(50, 140, 70))});
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QTest::qWait(200);
    // The panel and the three menus are grabbed with all cells selected; the selection is dropped
    // again before the quality sheet opens.
    display.imageView()->selectAll();
    save(&host.window, QStringLiteral("panel"));
    saveMenu(display.productMenu(), QStringLiteral("menu-product"));
    saveMenu(display.actionMenu(), QStringLiteral("menu-action"));
    saveMenu(display.contextMenu(), QStringLiteral("menu-context"));
    display.imageView()->unselectAllCells();

    // The quality sheet, the small picture moved by the automatic optimisation.
    display.showQualityPopup(-1);
    QualityPopup *quality = display.qualityPopup();
    QTRY_VERIFY(quality->window()->isVisible());
    QTest::mouseClick(quality->autoOptimizeButton(), Qt::LeftButton);
    save(quality->window(), QStringLiteral("quality"));
    QTest::mouseClick(quality->cancelButton(), Qt::LeftButton);

    QTest::mouseClick(display.cutButton(), Qt::LeftButton);
    LMPrintOptionsPopup *options = display.optionsPopup();
    QTRY_VERIFY(options->window()->isVisible());
    save(options->window(), QStringLiteral("cut-options"));
    QTest::mouseClick(options->cancelButton(), Qt::LeftButton);

    // The index print sheet, then with its progress, then a page.
    QVERIFY(display.createIndexPrint());
    IndexPrintController *index = IndexPrintController::sharedController();
    QTRY_VERIFY(index->isVisible());
    // keyClicks() types into the text already there, so the field is emptied first.
    index->titleField()->clear();
    QTest::keyClicks(index->titleField(), language == QLatin1String("de") ? QStringLiteral("Sommer am See")
                                                                          : QStringLiteral("Summer at the lake"));
    save(index->window(), QStringLiteral("index"));
    QTest::mouseClick(index->okButton(), Qt::LeftButton);
    // This grab does not go through save(), which runs the event loop for 150 ms: the index print
    // could finish in that time and take its sheet away.
    QVERIFY(index->progressIndicator()->isVisible());
    QVERIFY(index->window()->grab().save(m_folder + QStringLiteral("/printsettings-") + m_language
                                         + QStringLiteral("-index-progress.png")));
    // The sheet closing is the sign that the index print is done. Drawing the page may take longer
    // than the usual five seconds of QTRY_VERIFY, so up to a minute is allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!index->isVisible(), 60000);
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format);
    QString page;
    // The index page lies among the pictures of the same cart item, told apart by its indexPrint
    // mark. With several pages the last one is kept.
    for (const LMPrintEntry &entry : item->images())
        if (entry.indexPrint)
            page = entry.path;
    QVERIFY(!page.isEmpty());
    const QImage pageImage(page);
    // The file is read back from disk; one that cannot be read gives a null image of width 0.
    QCOMPARE(pageImage.width(), int(BRPrintProduct::forProduct(format)->sizeInPixel().width()));
    QVERIFY(pageImage.save(m_folder + QStringLiteral("/printsettings-") + m_language + QStringLiteral("-index-page.png")));

    const QStringList missing = missingkeys::recorded();
    // Each key is logged before the check, because the failure message carries only their number.
    for (const QString &key : missing)
        qInfo("no text for \"%s\"", qPrintable(key));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + QStringLiteral(" keys without a text")));
}

QTEST_MAIN(tst_PrintSettingsScreenshots)
#include "tst_PrintSettingsScreenshots.moc"
