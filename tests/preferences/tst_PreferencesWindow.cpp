/*
 * Checks the Preferences window through its controller, with a scripted lab and a test host in
 * place of the program around it. awake() makes the edition and the controller but leaves
 * awakeFromNib() to the test, because the settings read there must be written after the edition is
 * active and before the window is filled. A changed update interval is read again when the window
 * becomes key; resigning key and closing set off the work on login and session. HeldKeyring and a
 * held lab call show whether the main thread waits for either.
 */
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QThreadPool>
#include <QToolBar>

#include <memory>

#include "helpers/ScriptedAlertPresenter.h"
#include "preferences/LMProvidersArrayController.h"
#include "preferences/PreferenceController.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/CredentialStore.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include "PrefsEdition.h"
#include "PrefsTestHost.h"
#include "ScriptedProtocol.h"

namespace {
// A keyring that answers only when told. Its plain read stands for the wait
// for the keyring, which the main thread must never make.
class HeldKeyring : public MemoryCredentialStore
{
public:
    // A call on the main thread while the keyring is held is only noted, not blocked, so a wrong
    // caller shows up as a failed check instead of a hanging test.
    std::optional<QString> read(const QString &service, const QString &account) override
    {
        if (platform::isMainThread() && held)
            waitedOnMainThread = true;
        return MemoryCredentialStore::read(service, account);
    }
    // Lookup has two levels of optional: an empty outer one means that no answer is at hand, an
    // empty inner one that the keyring has no such entry. std::in_place builds the outer level
    // around the result, so that a missing entry still counts as an answer.
    Lookup readAtHand(const QString &service, const QString &account) override
    {
        return held ? std::nullopt : Lookup(std::in_place, MemoryCredentialStore::read(service, account));
    }
    // While held, the callback is kept with a QPointer to its receiver, which turns null when the
    // receiver is destroyed; release() then skips it. Once released, the base class does the
    // reading.
    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void()> answered) override
    {
        if (!held)
            return CredentialStore::readLater(service, account, context, std::move(answered));
        waiting.append({QPointer<QObject>(context), std::move(answered)});
    }
    // The callbacks are queued, not called here, so they run from the receiver's event loop when
    // held is already false. They carry no value: a receiver has to ask again, and readAtHand()
    // then has the answer. invokeMethod() copies each callback, which lets the list be cleared
    // right away.
    void release()
    {
        held = false;
        for (const auto &[context, answered] : std::as_const(waiting))
            if (context)
                QMetaObject::invokeMethod(context, answered, Qt::QueuedConnection);
        waiting.clear();
    }

    bool held = true;
    bool waitedOnMainThread = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};
} // namespace

// The Preferences window: which panes an edition gets, the picture-source
// list, the update interval and what happens to an unremembered login.
class tst_PreferencesWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panes_data();
    void panes();
    void toolbarLabelsAreLocalized();
    void sourcesStoreTheWholeArrangedList();
    void sourcesPaneWithoutSources();
    void updateInterval();
    void unrememberedLoginIsClearedWhenTheWindowResignsKey();
    void closingTheWindowClosesTheSessionOffTheMainThread();
    void heldKeyringAndLabLeaveTheWindowResponsive();
    void screenshots();

private:
    PreferenceController *awake(const QVariantMap &bundleKeys = {});

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PrefsEdition> m_edition;
    std::unique_ptr<PreferenceController> m_controller;
    ScriptedProtocol m_protocol;
    PrefsTestHost m_host;
};

// The host is a plain member that keeps its address, so it is put back by assignment. Otherwise
// photobooks set by one row would give the next one an editor pane.
void tst_PreferencesWindow::init()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_host = PrefsTestHost();
    m_protocol.clearCalls();
}

void tst_PreferencesWindow::cleanup()
{
    m_controller.reset();
    // An exchange the controller left runs on to its end with the lab and settings of this test.
    QThreadPool::globalInstance()->waitForDone();
    m_edition.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

PreferenceController *tst_PreferencesWindow::awake(const QVariantMap &bundleKeys)
{
    m_edition = std::make_unique<PrefsEdition>(bundleKeys);
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    return m_controller.get();
}

void tst_PreferencesWindow::panes_data()
{
    QTest::addColumn<QVariantMap>("bundleKeys");
    QTest::addColumn<bool>("photobooks");
    QTest::addColumn<bool>("debugGUI");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");

    // These three stand in every row, in this order. The account goes before them, the region or
    // the editor and debug panes after them, and the first item is the one selected: without an
    // account that is appearance.
    const QStringList always{"appearance", "sources", "update"};
    QTest::newRow("branded edition with cart, one language")
        << QVariantMap() << false << false << QStringList{"account"} + always << "account";
    QTest::newRow("unbranded edition") << QVariantMap{{BRIsUnbrandedOrvikVersion, true}} << false << false << always
                                       << "appearance";
    QTest::newRow("edition without cart") << QVariantMap{{BRBundleDisableShoppingCart, true}} << false << false
                                          << always << "appearance";
    QTest::newRow("two languages") << PrefsEdition::twoLanguages() << false << false
                                   << QStringList{"account"} + always + QStringList{"region"} << "account";
    QTest::newRow("photo books and debug switch")
        << QVariantMap() << true << true << QStringList{"account"} + always + QStringList{"editor", "debug"}
        << "account";
}

void tst_PreferencesWindow::panes()
{
    QFETCH(QVariantMap, bundleKeys);
    QFETCH(bool, photobooks);
    QFETCH(bool, debugGUI);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);

    m_host.photobooks = photobooks;
    m_edition = std::make_unique<PrefsEdition>(bundleKeys);
    m_edition->activate();
    BRPreferences::preferences()->setValue(debugGUI, BRPrefsDebugGUI);
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(&m_protocol);

    QCOMPARE(m_controller->toolbarDefaultItemIdentifiers(), items);
    QCOMPARE(m_controller->toolbarSelectableItemIdentifiers(), items);
    QStringList shown;
    for (QAction *action : m_controller->toolbar()->actions())
        shown << action->data().toString();
    QCOMPARE(shown, items);
    QCOMPARE(m_controller->selectedPane(), selected);
    // The index taken from items fits the toolbar because the two have just been found equal.
    QVERIFY(m_controller->toolbar()->actions().at(items.indexOf(selected))->isChecked());
    // Without the cart the account tab is gone too; an unbranded edition keeps
    // it, unreachable.
    const bool noCart = bundleKeys.value(BRBundleDisableShoppingCart).toBool();
    QCOMPARE(m_controller->pane("account") == nullptr, noCart);
    // Run for every row without a result to compare: both calls have to get through even where
    // pane("account") is null.
    m_controller->windowDidBecomeKey();
    m_controller->windowDidResignKey();
}

void tst_PreferencesWindow::toolbarLabelsAreLocalized()
{
    // The table translates two of the labels, looked up as PreferencesToolBar_ plus the pane
    // identifier. The other two have no entry and show the bare identifier, such as appearance.
    m_edition = std::make_unique<PrefsEdition>(
        QVariantMap(), "\"PreferencesToolBar_account\" = \"Account\";\n\"PreferencesToolBar_update\" = \"Updates\";\n");
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(&m_protocol);
    QStringList labels;
    for (QAction *action : m_controller->toolbar()->actions())
        labels << action->text();
    QCOMPARE(labels, (QStringList{"Account", "appearance", "sources", "Updates"}));
    m_controller->toolbar()->actions().at(2)->trigger();
    QCOMPARE(m_controller->selectedPane(), QString("sources"));
}

void tst_PreferencesWindow::sourcesStoreTheWholeArrangedList()
{
    const auto entry = [](const QString &name, const QString &type, bool enabled, bool configurable = true) {
        return QVariantMap{{"class", name + "Source"}, {"name", name}, {"type", type},
                           {"enabled", enabled}, {"configurable", configurable}};
    };
    awake();
    // Stored as Folders, Photos, Camera, Hidden, Albums, the list is shown as Albums, Photos,
    // Folders, Camera. The two libraries come to the front with the later one first, the others
    // keep their order, and Hidden drops out because it is not configurable.
    BRPreferences::preferences()->setValue(
        QVariantList{entry("Folders", "other", true), entry("Photos", "library", true), entry("Camera", "camera", true),
                     entry("Hidden", "other", true, false), entry("Albums", "library", false)},
        BRPrefsAvailableProviders);
    m_controller->awakeFromNib(&m_protocol);

    // Libraries first (in reverse), then the others; the hidden one left out.
    const QList<LMButton *> boxes = m_controller->providersView()->buttonsViews();
    QCOMPARE(boxes.size(), 4);
    QCOMPARE(boxes.at(0)->text(), QString("Albums"));
    QVERIFY(!boxes.at(0)->isChecked());
    QVERIFY(boxes.at(1)->isChecked());

    boxes.at(1)->click(); // "Photos" off
    // One click writes back all four arranged entries, not just the changed one, so the setting
    // takes on the order shown and no longer has Hidden in it.
    QVariantList stored = BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders).toList();
    QStringList names;
    for (const QVariant &value : stored)
        names << value.toMap().value("name").toString();
    QCOMPARE(names, (QStringList{"Albums", "Photos", "Folders", "Camera"}));
    QCOMPARE(stored.at(1).toMap().value("enabled").toBool(), false);
    QCOMPARE(stored.at(1).toMap().value("title").toString(), QString("Photos"));
    QCOMPARE(stored.at(2).toMap().value("enabled").toBool(), true);

    // A second click on the same box stores again.
    boxes.at(1)->click();
    stored = BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders).toList();
    QCOMPARE(stored.at(1).toMap().value("enabled").toBool(), true);
}

void tst_PreferencesWindow::sourcesPaneWithoutSources()
{
    awake()->awakeFromNib(&m_protocol);
    QVERIFY(m_controller->providersView()->buttonsViews().isEmpty());
    // Waking the window with no sources must leave the setting unset rather than store an empty
    // list.
    QVERIFY(!BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders).isValid());
}

void tst_PreferencesWindow::updateInterval()
{
    awake();
    BRPreferences *prefs = BRPreferences::preferences();
    prefs->setValue(1, BRPrefsUpdateCheckInterval);
    m_controller->awakeFromNib(&m_protocol);
    QCheckBox *box = m_controller->checkForUpdatesBox();
    QComboBox *menu = m_controller->updateIntervalMenu();

    // The setting goes 1, 3, 1, 2, 3 through this test. The value 3 goes with an unchecked box and
    // a disabled menu. Switching the box on again brings back the 1 chosen before, not a fixed
    // default.
    m_controller->windowDidBecomeKey();
    QVERIFY(box->isChecked());
    QVERIFY(menu->isEnabled());
    QCOMPARE(menu->currentData().toInt(), 1);

    box->click();
    QCOMPARE(prefs->keyValue(BRPrefsUpdateCheckInterval).toInt(), 3);
    QVERIFY(!menu->isEnabled());

    box->click();
    QCOMPARE(prefs->keyValue(BRPrefsUpdateCheckInterval).toInt(), 1);
    QVERIFY(menu->isEnabled());
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so the
    // test sends it to get the new value stored.
    menu->setCurrentIndex(menu->findData(2));
    emit menu->activated(menu->currentIndex());
    QCOMPARE(prefs->keyValue(BRPrefsUpdateCheckInterval).toInt(), 2);

    prefs->setValue(3, BRPrefsUpdateCheckInterval);
    m_controller->windowDidBecomeKey();
    QVERIFY(!box->isChecked());
    QVERIFY(!menu->isEnabled());
}

// The same call runs twice and only BRPrefsRememberUser differs: true leaves login and password
// alone, false empties both. The flag counts as it stands when the window resigns key, not as it
// was when the window was filled.
void tst_PreferencesWindow::unrememberedLoginIsClearedWhenTheWindowResignsKey()
{
    awake()->awakeFromNib(&m_protocol);
    BRPreferences *prefs = BRPreferences::preferences();
    prefs->setValue(QString("anna@example.org"), BRPrefsEmail);
    prefs->setValue(QString("s3cret"), BRPrefsPassword);
    prefs->setValue(true, BRPrefsRememberUser);
    m_controller->windowDidResignKey();
    QCOMPARE(prefs->keyValue(BRPrefsEmail).toString(), QString("anna@example.org"));
    QCOMPARE(prefs->keyValue(BRPrefsPassword).toString(), QString("s3cret"));

    prefs->setValue(false, BRPrefsRememberUser);
    m_controller->windowDidResignKey();
    QCOMPARE(prefs->keyValue(BRPrefsEmail).toString(), QString());
    QCOMPARE(prefs->keyValue(BRPrefsPassword).toString(), QString());
}

void tst_PreferencesWindow::closingTheWindowClosesTheSessionOffTheMainThread()
{
    awake()->awakeFromNib(&m_protocol);
    m_controller->showPreferences();
    m_controller->window()->close();
    m_controller->waitForProtocolWork();
    // The call is expected although this test has opened no session: closing the window asks for
    // it either way.
    QCOMPARE(m_protocol.operations(), QStringList{"closeSession"});
    QVERIFY(!m_protocol.anyCallOnMainThread());
}

void tst_PreferencesWindow::heldKeyringAndLabLeaveTheWindowResponsive()
{
    auto keyring = std::make_unique<HeldKeyring>();
    // The shared store takes ownership, so a raw pointer is kept for the later checks; it stays
    // good until another store is set. The password goes in before that, under the application
    // domain, where the settings look for it.
    HeldKeyring *held = keyring.get();
    held->write(UserDefaults::applicationDomain(), BRPrefsPassword, QStringLiteral("s3cret"));
    CredentialStore::setShared(std::move(keyring));
    awake()->awakeFromNib(&m_protocol);
    m_controller->showPreferences();
    const auto fields = m_controller->window()->findChildren<QLineEdit *>();
    // The fields are told apart by what they are: the password field by its echo mode, the login
    // as the other line edit under the same parent.
    const auto passwordField = std::find_if(fields.cbegin(), fields.cend(),
                                            [](const QLineEdit *field) { return field->echoMode() == QLineEdit::Password; });
    QVERIFY(passwordField != fields.cend());
    // The keyring has not answered: the window is up and takes input meanwhile.
    QLineEdit *login = nullptr;
    for (QLineEdit *field : fields)
        if (field != *passwordField && field->parentWidget() == (*passwordField)->parentWidget())
            login = field;
    QVERIFY(login);
    QTest::keyClicks(login, QStringLiteral("anna"));
    QCOMPARE(login->text(), QStringLiteral("anna"));
    QVERIFY((*passwordField)->text().isEmpty());
    QVERIFY(!held->waitedOnMainThread);
    held->release();
    // The answer arrives by a queued call, so the check has to turn the event loop until the field
    // fills; a plain comparison would come too early.
    QTRY_COMPARE((*passwordField)->text(), QStringLiteral("s3cret"));
    QVERIFY(!held->waitedOnMainThread);

    // The lab holds the call that closes the session: neither closing the
    // window nor destroying its controller waits for it.
    m_protocol.hold(QStringLiteral("closeSession"));
    m_controller->window()->close();
    // Waits until a worker is inside the held call. Before that, the checks below could pass
    // without proving anything.
    QTRY_VERIFY(m_protocol.holding());
    bool handled = false;
    // The timer fires only when the main event loop turns, so handled becomes true only if closing
    // the window has not blocked it.
    QTimer::singleShot(0, this, [&handled] { handled = true; });
    QTRY_VERIFY(handled);
    m_controller.reset();
    QVERIFY2(m_protocol.holding(), "destroying the controller waited for the lab");
    // The release comes before the wait for the pool, as the worker would otherwise stay in the
    // held call and use up the 60 seconds. m_protocol is still there for it, being a member of the
    // test object.
    m_protocol.release();
    QTRY_VERIFY(!m_protocol.holding());
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
}

void tst_PreferencesWindow::screenshots()
{
    const QVariantMap provider{{"class", "LMFolderSource"}, {"name", "Pictures folder"}, {"type", "other"},
                               {"enabled", true}, {"configurable", true}};
    const QVariantMap library{{"class", "LMLibrarySource"}, {"name", "Photo library"}, {"type", "library"},
                              {"enabled", true}, {"configurable", true}};
    const QVariantMap camera{{"class", "LMCameraSource"}, {"name", "Cameras"}, {"type", "camera"},
                             {"enabled", false}, {"configurable", true}};
    m_host.photobooks = true;
    // The demo edition, as the customer sees it.
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
    // The bundle and its language have just changed, so settings and locale are reset to start
    // from them, and the values for the pictures are written only after that.
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("en")});
    BRPreferences::preferences()->setValue(QVariantList{provider, library, camera}, BRPrefsAvailableProviders);
    BRPreferences::preferences()->setValue(QString("anna@example.org"), BRPrefsEmail);
    BRPreferences::preferences()->setValue(0, BRPrefsUpdateCheckInterval);
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(&m_protocol);
    QDialog *window = m_controller->window();
    window->resize(640, 440);
    m_controller->showPreferences();
    m_controller->windowDidBecomeKey();

    const QDir folder(QCoreApplication::applicationDirPath() + "/../screenshots");
    QVERIFY(folder.mkpath("."));
    for (const QString &identifier : m_controller->toolbarDefaultItemIdentifiers()) {
        m_controller->changeToolbarItem(identifier);
        // Lets the switched pane be laid out and painted before it is grabbed. Each pane gets a
        // file of its own, such as preferences-sources.png.
        QCoreApplication::processEvents();
        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        QVERIFY(shot.save(folder.filePath("preferences-" + identifier + ".png")));
    }
    window->hide();
}

QTEST_MAIN(tst_PreferencesWindow)
#include "tst_PreferencesWindow.moc"
