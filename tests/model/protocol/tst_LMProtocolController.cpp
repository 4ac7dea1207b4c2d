/*
 * Checks how LMProtocolController picks a protocol from the edition's "protocol" key and how its
 * update dialog behaves. A factory gives the controller an UpdatingProtocol with a fixed answer;
 * ScriptedPresenter then plays the user, while FakeCart, CountingRestarter and a counting save
 * action stand for what the dialog consults or sets off. A dialog row holds the whole run: buttons
 * pressed, alerts expected, saves, restarts and the returned flag. Factory, save action and shared
 * controller are global, so cleanup() clears them after each test.
 */
#include <QtConcurrent/QtConcurrent>
#include <QtTest/QtTest>

#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"

#include "ProtocolTestSupport.h"

namespace {
using Kind = LMProtocolController::ProtocolKind;

// Answers the update with a fixed result, or fails.
class UpdatingProtocol : public TMSProtocol
{
public:
    // A failure sets the error but still returns result, so a row can show that the error
    // outweighs the answer.
    int performUpdate(Error *error) override
    {
        if (fails)
            setError(error, Error(TMSErrorDomain, 1000, {{Error::LocalizedDescriptionKey, "No response from server"}}));
        return result;
    }
    int result = 0;
    bool fails = false;
};

// NoCart means that no cart is registered at all, unlike a registered but empty one.
enum CartState { NoCart, EmptyCart, FullCart };

struct Shown
{
    QString title;
    QStringList buttons;
    bool operator==(const Shown &) const = default;
};

// Reduces each alert to title|message, the form of the text constants below, and its button
// labels. An alert with no alternate label counts as having one button.
QList<Shown> shownAlerts(const ScriptedPresenter &presenter)
{
    QList<Shown> shown;
    for (const LMAlert &alert : presenter.shown) {
        QStringList buttons{alert.defaultButton};
        if (!alert.alternateButton.isEmpty())
            buttons.append(alert.alternateButton);
        shown.append({alert.title + u'|' + alert.message, buttons});
    }
    return shown;
}

const QString PriceTexts = QStringLiteral("priceUpdateTitle|priceUpdateDescription");
const QString ExtraTexts = QStringLiteral("transferOptionsUpdateTitle|transferOptionsUpdateDescription");
const QString ProductTexts = QStringLiteral("productUpdateTitle|productUpdateDescription");
const QString FailedTexts =
    QStringLiteral("priceUpdateCouldNotConnectToServerTitle|priceUpdateCouldNotConnectToServerMsg");
const QStringList SaveAndRestart{QStringLiteral("updateSaveCart"), QStringLiteral("updateRestart")};
const QStringList RestartOnly{QStringLiteral("updateRestart")};
const QStringList OKOnly{QStringLiteral("updateOK")};
// What a press means depends on the labels: with SaveAndRestart the first button saves and the
// second restarts, with RestartOnly and OKOnly the first is the only one.
const LMAlertButton First = LMAlertButton::Default;
const LMAlertButton Second = LMAlertButton::Alternate;
} // namespace

// The macros specialise a Qt template and so stand outside the anonymous namespace, at global
// scope; the data columns of these types need them.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(QList<Shown>)
Q_DECLARE_METATYPE(QList<LMAlertButton>)

class tst_LMProtocolController : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void chooser_data();
    void chooser();
    void neutralProtocolUntilOthersRegister();
    void updateDialog_data();
    void updateDialog();
    void updateFromWorkerThread();

private:
    // The controller under test, with an updating protocol.
    std::unique_ptr<LMProtocolController> controllerAnswering(int result, bool fails);
};

void tst_LMProtocolController::cleanup()
{
    // Some factories and save actions here capture locals of the test by reference; they must not
    // stay registered once it has returned.
    LMProtocolController::setProtocolFactory(nullptr);
    LMProtocolController::setDefaultSaveAction(nullptr);
    LMProtocolController::resetForTests();
}

// A missing key chooses KORB, but a value that is present and unknown, even an empty one, chooses
// DODI. Case does not matter.
void tst_LMProtocolController::chooser_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("no value") << QVariant() << Kind::KORB;
    QTest::newRow("korb") << QVariant("korb") << Kind::KORB;
    QTest::newRow("KORB") << QVariant("KORB") << Kind::KORB;
    QTest::newRow("divurodu") << QVariant("divurodu") << Kind::ZuvantKORB;
    QTest::newRow("DiVuRoDu") << QVariant("DiVuRoDu") << Kind::ZuvantKORB;
    QTest::newRow("dodi") << QVariant("dodi") << Kind::DODI;
    QTest::newRow("anything else") << QVariant("xtci") << Kind::DODI;
    QTest::newRow("empty") << QVariant("") << Kind::DODI;
}

void tst_LMProtocolController::chooser()
{
    QFETCH(QVariant, value);
    QFETCH(Kind, kind);
    TemporaryEdition edition(value.isValid() ? QVariantMap{{"protocol", value}} : QVariantMap{});
    QList<Kind> built;
    LMProtocolController::setProtocolFactory([&built](Kind kind) {
        built.append(kind);
        return std::make_unique<UpdatingProtocol>();
    });
    LMProtocolController *controller = LMProtocolController::sharedController();
    QCOMPARE(controller->protocolKind(), kind);
    QCOMPARE(built, QList<Kind>{kind});
    QVERIFY(dynamic_cast<UpdatingProtocol *>(controller->networkProtocol()));
    // One protocol for the run.
    QCOMPARE(LMProtocolController::sharedController(), controller);
    QCOMPARE(built.size(), 1);
}

// Covers both ways of having no registered protocol: a factory that answers null, and no factory.
// The reset in between is needed, as sharedController() would otherwise hand out the controller of
// the first half.
void tst_LMProtocolController::neutralProtocolUntilOthersRegister()
{
    TemporaryEdition edition({{"protocol", "dodi"}});
    LMProtocolController::setProtocolFactory([](Kind) { return nullptr; });
    QVERIFY(LMProtocolController::sharedController()->networkProtocol());
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
    QVERIFY(protocol);
    QCOMPARE(protocol->performUpdate(nullptr), 0);
}

// The factory captures by value because it stays registered after this function returns. It is set
// before the controller is made, and the controller is a private one, not the shared one.
std::unique_ptr<LMProtocolController> tst_LMProtocolController::controllerAnswering(int result, bool fails)
{
    LMProtocolController::setProtocolFactory([result, fails](Kind) {
        auto protocol = std::make_unique<UpdatingProtocol>();
        protocol->result = result;
        protocol->fails = fails;
        return protocol;
    });
    return std::make_unique<LMProtocolController>();
}

// Answers: 0 is nothing changed, 1 transfer options, 2 prices, 3 products; another number counts
// as a change but shows no alert. In the table only the row with 0 expects false. Transfer options
// and products end in a restart, prices and a failed check do not.
void tst_LMProtocolController::updateDialog_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("cart");
    QTest::addColumn<bool>("withSaveAction");
    QTest::addColumn<QList<LMAlertButton>>("answers");
    QTest::addColumn<QList<Shown>>("alerts");
    QTest::addColumn<int>("saves");
    QTest::addColumn<int>("restarts");
    QTest::addColumn<bool>("changed");
    // How many of the saves write nothing (a cancelled save panel), first.
    QTest::addColumn<int>("unwritten");

    QTest::newRow("nothing changed") << 0 << false << int(FullCart) << true << QList<LMAlertButton>{}
                                     << QList<Shown>{} << 0 << 0 << false << 0;
    QTest::newRow("unknown answer") << 7 << false << int(FullCart) << true << QList<LMAlertButton>{}
                                    << QList<Shown>{} << 0 << 0 << true << 0;
    // Prices and failures are run with both carts to show that the content plays no part. The
    // failed check answers 3 and still shows the failure texts, not those of a product update.
    for (const int cart : {int(EmptyCart), int(FullCart)}) {
        const QByteArray which = cart == FullCart ? "full cart" : "empty cart";
        QTest::newRow(("prices, " + which).constData())
            << 2 << false << cart << true << QList<LMAlertButton>{First} << QList<Shown>{{PriceTexts, OKOnly}} << 0
            << 0 << true << 0;
        QTest::newRow(("failed check, " + which).constData())
            << 3 << true << cart << true << QList<LMAlertButton>{First} << QList<Shown>{{FailedTexts, OKOnly}} << 0
            << 0 << true << 0;
    }
    QTest::newRow("products, empty cart") << 3 << false << int(EmptyCart) << true << QList<LMAlertButton>{First}
                                          << QList<Shown>{{ProductTexts, RestartOnly}} << 0 << 1 << true << 0;
    QTest::newRow("products, no cart yet") << 3 << false << int(NoCart) << true << QList<LMAlertButton>{First}
                                           << QList<Shown>{{ProductTexts, RestartOnly}} << 0 << 1 << true << 0;
    QTest::newRow("products, full cart, save then restart")
        << 3 << false << int(FullCart) << true << QList<LMAlertButton>{First, First}
        << QList<Shown>{{ProductTexts, SaveAndRestart}, {ProductTexts, RestartOnly}} << 1 << 1 << true << 0;
    QTest::newRow("products, full cart, restart at once")
        << 3 << false << int(FullCart) << true << QList<LMAlertButton>{Second}
        << QList<Shown>{{ProductTexts, SaveAndRestart}} << 0 << 1 << true << 0;
    // Without a save action the alert looks as it does for an empty cart, although the cart is
    // full.
    QTest::newRow("products, full cart, nothing to save with")
        << 3 << false << int(FullCart) << false << QList<LMAlertButton>{First}
        << QList<Shown>{{ProductTexts, RestartOnly}} << 0 << 1 << true << 0;
    QTest::newRow("transfer options, full cart, save then restart")
        << 1 << false << int(FullCart) << true << QList<LMAlertButton>{First, First}
        << QList<Shown>{{ExtraTexts, SaveAndRestart}, {ExtraTexts, RestartOnly}} << 1 << 1 << true << 0;
    // unwritten is 1: the first save answers false and the same alert comes back, the second
    // answers true and leaves only the restart button. Both calls count, so saves is 2.
    QTest::newRow("products, full cart, save cancelled, then saved and restarted")
        << 3 << false << int(FullCart) << true << QList<LMAlertButton>{First, First, First}
        << QList<Shown>{{ProductTexts, SaveAndRestart}, {ProductTexts, SaveAndRestart}, {ProductTexts, RestartOnly}}
        << 2 << 1 << true << 1;
    QTest::newRow("products, full cart, save cancelled, then restart")
        << 3 << false << int(FullCart) << true << QList<LMAlertButton>{First, Second}
        << QList<Shown>{{ProductTexts, SaveAndRestart}, {ProductTexts, SaveAndRestart}} << 1 << 1 << true << 1;
    QTest::newRow("transfer options, empty cart") << 1 << false << int(EmptyCart) << true
                                                  << QList<LMAlertButton>{First}
                                                  << QList<Shown>{{ExtraTexts, RestartOnly}} << 0 << 1 << true << 0;
}

void tst_LMProtocolController::updateDialog()
{
    QFETCH(int, result);
    QFETCH(bool, fails);
    QFETCH(int, cart);
    QFETCH(bool, withSaveAction);
    QFETCH(QList<LMAlertButton>, answers);
    QFETCH(QList<Shown>, alerts);
    QFETCH(int, saves);
    QFETCH(int, restarts);
    QFETCH(bool, changed);
    QFETCH(int, unwritten);

    TemporaryEdition edition;
    // emplace() builds the cart in place, which matters because FakeCart registers its own
    // address; with NoCart nothing is registered.
    std::optional<FakeCart> fakeCart;
    if (cart != NoCart)
        fakeCart.emplace(cart == EmptyCart);
    ScriptedPresenter presenter(answers);
    CountingRestarter restarter;
    int saved = 0;
    // Counts each call and answers false for as many calls as unwritten says: with unwritten 1 the
    // first gives 1 > 1, false, and the next 2 > 1, true.
    const LMProtocolController::SaveAction save = [&saved, &unwritten] { return ++saved > unwritten; };
    LMProtocolController::setDefaultSaveAction(withSaveAction ? save : nullptr);

    const auto controller = controllerAnswering(result, fails);
    QCOMPARE(controller->updateProtocolData(), changed);
    QCOMPARE(shownAlerts(presenter), alerts);
    // All scripted presses must have been used; one alert too many would show in the list compared
    // above.
    QVERIFY(presenter.answers.isEmpty());
    QCOMPARE(saved, saves);
    QCOMPARE(restarter.restarts, restarts);

    // The application's own texts and saving take the same road.
    presenter.shown.clear();
    presenter.answers = answers;
    restarter.restarts = 0;
    saved = 0;
    // The texts differ from those of the table, so only the number of alerts is compared below.
    const LMProtocolController::UpdateTexts own{"p", "pt", "e", "et", "r", "rt"};
    QCOMPARE(controller->updateProtocolData(own, withSaveAction ? save : nullptr), changed);
    QCOMPARE(presenter.shown.size(), alerts.size());
    QCOMPARE(saved, saves);
    QCOMPARE(restarter.restarts, restarts);
}

void tst_LMProtocolController::updateFromWorkerThread()
{
    TemporaryEdition edition;
    FakeCart cart(false);
    ScriptedPresenter presenter({First, First});
    CountingRestarter restarter;
    int saved = 0;
    LMProtocolController::setDefaultSaveAction([&saved] {
        ++saved;
        return true;
    });
    // Answer 3 with a full cart and a save action: save, then restart, thus two alerts.
    const auto controller = controllerAnswering(3, false);
    QFuture<bool> update = QtConcurrent::run([&controller] { return controller->updateProtocolData(); });
    // QTRY_VERIFY keeps the main thread's event loop turning while the update runs, as the alerts
    // have to appear on that thread. Calling result() first would block it.
    QTRY_VERIFY(update.isFinished());
    QVERIFY(update.result());
    QCOMPARE(presenter.shown.size(), 2);
    QVERIFY(presenter.onMainThread);
    QCOMPARE(saved, 1);
    QCOMPARE(restarter.restarts, 1);
}

QTEST_MAIN(tst_LMProtocolController)
#include "tst_LMProtocolController.moc"
