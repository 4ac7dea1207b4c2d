#include <QtTest>

#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <functional>
#include <memory>

#include "helpers/LMLocalizedString.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "editors/BRDBookView.h"
#include "editors/BRProductOptionsView.h"
#include "app/CartDisplayAdapter.h"
#include "order/LMAbortedPage.h"
#include "order/LMAddressPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMCVVHelpSheet.h"
#include "order/LMCouponPage.h"
#include "order/LMFinishedPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderWindow.h"
#include "order/LMOverviewPage.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "order/LMUploadPage.h"
#include "order/NewOrderController.h"
#include "model/protocol/TMSProtocol.h"
#include "chrome/LMHTMLPanel.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "platform/StringsFile.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMSelectLocaleWindow.h"
#include "preferences/PreferenceController.h"
#include "preferences/ScriptedProtocol.h"
#include "support/TestSupport.h"

#include "QuietServices.h"


// Opens every window, sheet and menu built so far on the demo edition, in each
// of its languages, and fails naming each key that has no text there; grabs
// the main window, its menus and the account sheet for a look.
class tst_Localization : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void everyKeyHasAText_data();
    void everyKeyHasAText();
    void everyLanguageHasEveryKey_data();
    void everyLanguageHasEveryKey();
    void menusUseTheDesktopsTerms_data();
    void menusUseTheDesktopsTerms();
    void germanTextsSayOneThingOneWay();
    void noWordsOfAnotherDesktop_data();
    void noWordsOfAnotherDesktop();

private:
    void openEverything(const QString &language);
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    QString m_folder;
};

void tst_Localization::cleanup()
{
    missingkeys::setRecording(false);
    missingkeys::clear();
    LMProductModel::resetForTests();
    // Its cut options hold their titles in the language they were read in.
    LMPrintsCutter::resetForTests();
    LMProtocolController::resetForTests();
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_Localization::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/localized-") + name + QStringLiteral(".png")));
}

void tst_Localization::everyKeyHasAText_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_Localization::everyKeyHasAText()
{
    QFETCH(QString, language);
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    missingkeys::clear();
    missingkeys::setRecording(true);

    openEverything(language);

    // Each on its own line: the failure message alone would be cut short.
    const QStringList missing = missingkeys::recorded();
    for (const QString &key : missing)
        qInfo("no text for \"%s\"", qPrintable(key));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + QStringLiteral(" keys without a text")));
}

void tst_Localization::everyLanguageHasEveryKey_data()
{
    QTest::addColumn<QString>("edition");
    const QString built = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath();
    QTest::newRow("demo") << built + QStringLiteral("/Lumaro");
    QTest::newRow("KORB demo") << built + QStringLiteral("/LumaroKORB");
}

// Opening every window finds only the keys that the windows built so far ask
// for; this finds a text that one language of an edition has and another
// lacks, wherever it is asked for (an alert on a rare error above all).
void tst_Localization::everyLanguageHasEveryKey()
{
    QFETCH(QString, edition);
    const QDir resources(edition + QStringLiteral("/Contents/Resources"));
    QVERIFY2(resources.exists(), qPrintable(resources.path() + QStringLiteral(" is not built")));
    const QStringList languages = resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs);
    QVERIFY2(languages.size() >= 2, qPrintable(resources.path()));

    // table -> language -> its keys
    QMap<QString, QMap<QString, QStringList>> tables;
    for (const QString &language : languages) {
        const QDir folder(resources.filePath(language));
        for (const QString &table : folder.entryList({QStringLiteral("*.strings")}, QDir::Files)) {
            Error error;
            const std::optional<QVariantMap> pairs = StringsFile::fromFile(folder.filePath(table), &error);
            QVERIFY2(pairs, qPrintable(language + u'/' + table));
            tables[table][language] = pairs->keys();
        }
    }
    QVERIFY(tables.contains(QStringLiteral("Localizable.strings")));

    QStringList missing;
    for (auto table = tables.cbegin(); table != tables.cend(); ++table) {
        // A language without the table at all takes those texts from elsewhere
        // (InfoPlist.strings overrides the Info.plist's own); the main table
        // has no such fallback, so each language needs it.
        if (table.key() == QStringLiteral("Localizable.strings")) {
            for (const QString &language : languages)
                if (!table->contains(language))
                    missing << language + QStringLiteral(" has no ") + table.key();
        }
        QSet<QString> everyKey;
        for (const QStringList &keys : *table)
            everyKey.unite(QSet<QString>(keys.cbegin(), keys.cend()));
        for (auto language = table->cbegin(); language != table->cend(); ++language) {
            const QSet<QString> own(language->cbegin(), language->cend());
            QStringList lacking = (everyKey - own).values();
            lacking.sort();
            for (const QString &key : std::as_const(lacking))
                missing << language.key() + u'/' + table.key() + QStringLiteral(": no text for \"") + key + u'"';
        }
    }
    // Each on its own line: the failure message alone would be cut short.
    for (const QString &line : std::as_const(missing))
        qInfo("%s", qPrintable(line));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + QStringLiteral(" texts missing")));
}

// One word for one thing, and the ellipsis written one way, in every text of
// the German table, not only the menus' ("Passwort", never also "Kennwort").
void tst_Localization::germanTextsSayOneThingOneWay()
{
    const QString built = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath();
    Error error;
    const std::optional<QVariantMap> pairs =
        StringsFile::fromFile(built + QStringLiteral("/Lumaro/Contents/Resources/de.lproj/Localizable.strings"), &error);
    QVERIFY(pairs);
    QStringList odd;
    for (auto pair = pairs->cbegin(); pair != pairs->cend(); ++pair) {
        const QString text = pair.value().toString();
        if (text.contains(QLatin1String("...")) || text.contains(QStringLiteral(" …")) ||
            text.contains(QLatin1String("Kennwort")) || text.contains(QLatin1String("Visitenkarte")))
            odd << pair.key() + QStringLiteral(" = ") + text;
    }
    QVERIFY2(odd.isEmpty(), qPrintable(odd.join(QStringLiteral("; "))));
}

void tst_Localization::noWordsOfAnotherDesktop_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("English") << "English.lproj";
    QTest::newRow("German") << "de.lproj";
}

// The buttons that read a contact file speak of a contact file, not of
// another desktop's address book and its cards. The picture sources and
// their commands keep the names of the libraries they read.
void tst_Localization::noWordsOfAnotherDesktop()
{
    QFETCH(QString, folder);
    const QString built = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath();
    Error error;
    const std::optional<QVariantMap> pairs =
        StringsFile::fromFile(built + QStringLiteral("/Lumaro/Contents/Resources/") + folder + QStringLiteral("/Localizable.strings"), &error);
    QVERIFY(pairs);
    const QStringList libraries{QStringLiteral("iPhoto"), QStringLiteral("Aperture"), QStringLiteral("Photo Booth"),
                                QStringLiteral("Show in iPhoto"), QStringLiteral("Edit in iPhoto"),
                                QStringLiteral("iPhoto version is too old."), QStringLiteral("Aperture version is too old.")};
    const QRegularExpression foreign(QStringLiteral("address card|own card|eigene Karte|Visitenkarte|Finder|iPhoto|Aperture|Photo Booth"),
                                     QRegularExpression::CaseInsensitiveOption);
    QStringList odd;
    for (auto pair = pairs->cbegin(); pair != pairs->cend(); ++pair)
        if (!libraries.contains(pair.key()) && foreign.match(pair.value().toString()).hasMatch())
            odd << pair.key() + QStringLiteral(" = ") + pair.value().toString();
    QVERIFY2(odd.isEmpty(), qPrintable(odd.join(QStringLiteral("; "))));
}

void tst_Localization::menusUseTheDesktopsTerms_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("fileItems");
    QTest::newRow("English") << "English" << QStringList{"File", "Edit", "View", "Photo Book", "Pictures", "Prints", "Help"}
                             << QStringList{"Open…", "Save", "Save As…"};
    QTest::newRow("German") << "de" << QStringList{"Datei", "Bearbeiten", "Ansicht", "Fotobuch", "Bilder", "Abzüge", "Hilfe"}
                            << QStringList{"Öffnen…", "Speichern", "Speichern unter…"};
}

void tst_Localization::menusUseTheDesktopsTerms()
{
    QFETCH(QString, language);
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    ScriptedAlertPresenter alerts;
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    AppController controller(std::move(screens));
    QVERIFY(controller.awakeFromNib());
    QStringList titles;
    QMenu *fileMenu = nullptr;
    // The first menu is the program's own.
    const QList<QAction *> menus = controller.menuBar()->actions();
    for (QAction *title : menus.mid(1)) {
        // A screen's own menu is in the bar only while its screen is in front (the prints screen at start).
        if (!title->isVisible())
            continue;
        titles << title->text();
        if (!fileMenu)
            fileMenu = title->menu();
    }
    QTEST(titles, "titles");
    QStringList fileItems;
    for (const QAction *item : fileMenu->actions()) {
        if (!item->isSeparator())
            fileItems << item->text();
    }
    QTEST(fileItems, "fileItems");
    // A command that asks for more ends in one ellipsis character, written on
    // as the desktop writes it ("Ordner hinzufügen…", never "… " or "...").
    QStringList badEllipses;
    std::function<void(const QMenu *)> checkMenu = [&](const QMenu *menu) {
        for (const QAction *item : menu->actions()) {
            if (item->menu())
                checkMenu(item->menu());
            const QString text = item->text();
            if (text.contains(QLatin1String("...")) || text.endsWith(QStringLiteral(" …")))
                badEllipses << text;
        }
    };
    for (const QAction *title : menus)
        if (title->menu())
            checkMenu(title->menu());
    QVERIFY2(badEllipses.isEmpty(), qPrintable(badEllipses.join(QStringLiteral(", "))));
}

void tst_Localization::openEverything(const QString &language)
{
    ScriptedAlertPresenter alerts;
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    AppController controller(std::move(screens));
    controller.mainWindow()->resize(1280, 800);
    QVERIFY(controller.awakeFromNib());
    QCOMPARE(LMLocale::sharedLocale()->currentLocalization(), language);
    controller.mainWindow()->show();
    save(controller.mainWindow(), language + QStringLiteral("-main"));

    // Every category and display mode, with every menu opened in each.
    const auto openMenus = [&](const QString &shot) {
        const QList<QAction *> titles = controller.menuBar()->actions();
        for (int i = 0; i < titles.size(); ++i) {
            QMenu *menu = titles.at(i)->menu();
            if (!menu)
                continue;
            menu->popup(QPoint(20 + i * 40, 40));
            if (!shot.isEmpty())
                save(menu, language + QStringLiteral("-menu-") + shot + QString::number(i));
            menu->hide();
        }
    };
    openMenus(QStringLiteral("browsing-"));
    // A cart with rows of both kinds, so that the cart screen draws all its texts.
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString picturePath = m_home->path() + QStringLiteral("/picture.jpg");
    QVERIFY(picture.save(picturePath));
    const BRPrintsCartItemPtr prints = cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.10x15")));
    QVERIFY(prints);
    prints->addImage(picturePath, 2);
    prints->setWillOrder(true);
    prints->willOrderImages(prints->notOrderedImages());
    const BRCartItemPtr calendar = BRCartItem::create();
    calendar->setProduct(root->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January")));
    calendar->setCount(1);
    cart->addItem(calendar);
    const QStringList categories{QStringLiteral("Prints"), QStringLiteral("PhotoBooks"), QStringLiteral("Calendars"),
                                 QStringLiteral("PhotoCards"), QStringLiteral("Cart")};
    for (const QString &category : categories) {
        controller.changeProductCategory(category);
        openMenus({});
    }
    save(controller.mainWindow(), language + QStringLiteral("-cart"));
    // The order wizard's window and each of its pages (a disc order: its
    // configuration asks the lab nothing).
    auto *orderWizard = static_cast<NewOrderController *>(
        static_cast<CartDisplayAdapter *>(controller.screens().cartDisplay.get())->wizard());
    TMSProtocol *orderLab = LMProtocolController::sharedController()->networkProtocol();
    orderLab->setCDOrder(true);
    orderLab->setShippingMethod(TMSShippingMail);
    orderWizard->configureOrder();
    QTRY_VERIFY_WITH_TIMEOUT(orderWizard->window() && !orderWizard->isBusy(), 30000);
    orderWizard->window()->show();
    const QList<QWidget *> orderPages{orderWizard->loginPage(), orderWizard->addressPage(),
                                      orderWizard->pickupStorePage(), orderWizard->couponPage(),
                                      orderWizard->paymentPage(), orderWizard->overviewPage()};
    for (QWidget *page : orderPages) {
        orderWizard->displayView(page);
        save(orderWizard->window(), language + QStringLiteral("-wizard-") + QString::number(orderPages.indexOf(page)));
    }
    orderWizard->cvvSheet()->show();
    save(orderWizard->cvvSheet(), language + QStringLiteral("-wizard-cvv"));
    orderWizard->cvvSheet()->hide();
    // The pages that send the order and say how it went, and the burner's
    // choice with and without a drive.
    const QList<QWidget *> sendingPages{new LMUploadPage(orderWizard->window()), new LMFinishedPage(orderWizard->window()),
                                        new LMAbortedPage(orderWizard->window())};
    for (QWidget *page : sendingPages) {
        orderWizard->displayView(page);
        save(orderWizard->window(), language + QStringLiteral("-wizard-sending-") + QString::number(sendingPages.indexOf(page)));
    }
    {
        LMBurnSetupDialog burnSetup(orderWizard->window());
        burnSetup.setDrives({});
        burnSetup.show();
        save(&burnSetup, language + QStringLiteral("-burn-no-drive"));
        burnSetup.setDrives({{QStringLiteral("/dev/sr0"), QStringLiteral("DVD-RW /dev/sr0")}});
        save(&burnSetup, language + QStringLiteral("-burn-drive"));
    }
    orderWizard->window()->hide();
    orderLab->setCDOrder(false);
    controller.changeProductCategory(QStringLiteral("PhotoBooks"));
    {
        // The photo book editor with its book, as the application reads it.
        BRBookFileService::setShared(BRBookManager::defaultManager());
        auto *books = dynamic_cast<BookDisplayAdapter *>(controller.screens().bookDisplay.get());
        QVERIFY(books);
        QSignalSpy loaded(books->display(), &BookDisplay::bookLoaded);
        controller.showPhotoBookDesigner();
        QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 30000));
        QVERIFY(loaded.first().first().toBool());
        save(controller.mainWindow(), language + QStringLiteral("-book-editor"));
        BRBookFileService::setShared(nullptr);
    }
    openMenus(QStringLiteral("book-"));
    controller.changeProductCategory(QStringLiteral("Calendars"));
    controller.showCalendarDesigner();
    openMenus({});
    controller.changeProductCategory(QStringLiteral("Prints"));
    controller.toggleNavigation();
    controller.toggleDisplayTitles();
    openMenus({});

    // The photo book editor's views: the spread editor's context menu and the
    // variant popups of the demo book, its family made decorable for the effects.
    {
        BRDBookView spreadEditor;
        spreadEditor.contextMenu()->popup(QPoint(40, 40));
        save(spreadEditor.contextMenu(), language + QStringLiteral("-book-context-menu"));
        spreadEditor.contextMenu()->hide();
        BRProductPtr leaf = root->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
        QVERIFY(leaf);
        while (!leaf->children().isEmpty())
            leaf = leaf->children().first();
        leaf->parent()->setAttribute(QStringLiteral("decorable_product"), QStringLiteral("true"));
        BRProductOptionsView options;
        options.resize(400, 60);
        options.setSelectedProduct(leaf);
        QVERIFY(options.buttons().size() >= 2);
        save(&options, language + QStringLiteral("-book-options"));
        leaf->parent()->setAttribute(QStringLiteral("decorable_product"), QString());
    }

    // Panels.
    controller.showAboutPanel();
    controller.termsPanel()->show();
    controller.showPrices();
    controller.showStartupInfoWindow();

    // The Preferences window, each pane, and its sheets with the main window as host.
    controller.showPreferences();
    PreferenceController *preferences = controller.preferenceController();
    for (const QString &pane : preferences->toolbarDefaultItemIdentifiers())
        preferences->changeToolbarItem(pane);
    ScriptedProtocol protocol;
    protocol.countries = {ScriptedProtocol::country("DE", "Germany", "de_DE")};
    PreferenceController sheets(&controller);
    sheets.awakeFromNib(&protocol);
    sheets.runCreateAccountSheetForWindow(sheets.window(), nullptr);
    sheets.waitForProtocolWork();
    QVERIFY(sheets.accountSheet());
    QTRY_VERIFY_WITH_TIMEOUT(sheets.accountSheet()->isVisible(), 10000);
    save(sheets.accountSheet(), language + QStringLiteral("-account"));
    sheets.cancelAccount();
    sheets.runLostMyPasswordSheetForWindow(sheets.window());
    sheets.waitForProtocolWork();
    LMSelectLocaleWindow localeWindow;
    QCoreApplication::processEvents();
}

QTEST_MAIN(tst_Localization)
#include "tst_Localization.moc"
