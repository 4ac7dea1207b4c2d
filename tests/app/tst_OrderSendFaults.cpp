// Orders that go wrong on the way to the lab, sent from the cart screen of
// the demo editions against the fake lab: a refused card, a cut or
// unanswered upload, a lost final reply, an abort, a closed window, a lab that
// forgot the order, quitting mid-upload, an order folder that cannot be made.
// The cart stays until its order is sent, and what can go out again does,
// each file stored once.
#include <QtTest>

#include <QDeadlineTimer>
#include <QThreadPool>

#include "helpers/LMLocalizedString.h"
#include "protocols/http/LMHTTPExchange.h"
#include "support/UserInput.h"

#include "OrderSendFixture.h"
#include "helpers/LMLocalizedString.h"

class tst_OrderSendFaults : public OrderSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { initCase(); }
    void cleanup() { cleanupCase(); }
    void refusedCardThenSent();
    void cutUploadTriedAgain();
    void silentLabDuringTheUpload();
    void abortEndsAtOnceAndTryAgainSendsTheRest_data();
    void abortEndsAtOnceAndTryAgainSendsTheRest();
    void closeMidUploadThenOrderAgain();
    void labThatForgotTheOrderSaysToOrderAgain();
    void quittingDuringAStalledUploadEndsAtOnce();
    void lostFinalReplyTriedAgain_data();
    void lostFinalReplyTriedAgain();
    void unconfirmedOrderNeverAsksToOrderAgain_data();
    void unconfirmedOrderNeverAsksToOrderAgain();
    void orderFolderThatCannotBeMade();

private:
    // At the summary of either demo edition (KORB: picked up, on invoice),
    // then Next with the lab told to lose its answer to call.
    void sendLosingTheAnswerTo(bool korb, const QString &call, const QString &stem,
                               const QString &language = QStringLiteral("English"));
    // The number under which the lab holds the test's one order.
    QString labOrderNumber(bool korb) const;
    // The aborted page of an order the lab may have completed: it names the
    // order and the lab's mail, and never says to order again.
    void unconfirmedPageSays(const QString &number, bool tryAgain);
};

// The lab refuses the card with the declaration: the payment page again
// with the lab's reason; corrected, the order goes out and each file once.
void tst_OrderSendFaults::refusedCardThenSent()
{
    dodiAtTheSummary(QStringLiteral("sendrefused"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), true}}));
    click(wizard()->overviewPage()->nextButton());
    QVERIFY(QTest::qWaitFor([&] { return page() == wizard()->paymentPage(); }, 60000));
    QCOMPARE(wizard()->paymentPage()->paymentError()->text(), QStringLiteral("The credit card data are not valid."));
    QVERIFY(upload()->state() != LMOrderUpload::State::Aborted);
    QVERIFY(FakeLab::shared().orders(m_lab).isEmpty());

    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("declaration_refused"), QVariant()}}));
    const Customer corrected{QString(), QString(), QString(), QString(), TMSPaymentCreditCard};
    walkToTheSummary(corrected);
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    labHoldsOneOrderEachFileOnce();
}

// A connection cut in the middle of a file ends on the aborted page;
// "Try again" sends the same order on, each file stored once.
void tst_OrderSendFaults::cutUploadTriedAgain()
{
    dodiAtTheSummary(QStringLiteral("sendcut"));
    if (QTest::currentTestFailed())
        return;
    const QVariantMap cut{{QStringLiteral("point"), QStringLiteral("send")}, {QStringLiteral("after"), 2000},
                          {QStringLiteral("cap"), 1}, {QStringLiteral("limit"), 1}};
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("upload_cut"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), cut}}}}));
    // The order folder as a customer has it: emptied once the lab has the order, not before.
    BRPreferences::preferences()->setValue(false, LMOrderFolder::KeepFilesKey);
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "the cut upload was reported finished");
    QTest::qWait(200);
    QVERIFY(!filesBelow(LMOrderFolder::path()).isEmpty());
    QVERIFY(!BRShoppingCart::sharedShoppingCart()->isEmpty());
    QCOMPARE(upload()->abortedPage()->heading()->text(), QStringLiteral("Upload Failed"));
    // The lab surely has no finished order yet, and Try again sends it on: the page says both.
    QVERIFY2(upload()->abortedPage()->message()->text().endsWith(QStringLiteral("The order has not been placed yet: click Try Again to send the rest of it, or Close to cancel it.")),
             qPrintable(upload()->abortedPage()->message()->text()));
    tryAgainFinishes();
    labHoldsOneOrderEachFileOnce();
    QVERIFY(QTest::qWaitFor([] { return filesBelow(LMOrderFolder::path()).isEmpty(); }, 10000));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->isEmpty());
}

// The lab stops answering the upload: the aborted page says so and offers
// to try again, since nobody gave up.
void tst_OrderSendFaults::silentLabDuringTheUpload()
{
    dodiAtTheSummary(QStringLiteral("sendsilent"));
    if (QTest::currentTestFailed())
        return;
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsConnectTimeout"));
    BRPreferences::preferences()->setValue(1, QStringLiteral("BRPrefsLowSpeedTimeout"));
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("silent"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), true}}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}}));
    QVERIFY2(!failure.isEmpty(), "an unanswered upload was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->message()->text().contains(QStringLiteral("could not be reached")), qPrintable(aborted->message()->text()));
    QVERIFY2(aborted->message()->text().endsWith(QStringLiteral("The order has not been placed yet: click Try Again to send the rest of it, or Close to cancel it.")), qPrintable(aborted->message()->text()));
    QVERIFY(aborted->tryAgainButton()->isVisible());
    QVERIFY(FakeLab::shared().orders(m_lab).first().toMap().value(QStringLiteral("finished")).isNull());
}

void tst_OrderSendFaults::abortEndsAtOnceAndTryAgainSendsTheRest_data()
{
    QTest::addColumn<bool>("korb");
    QTest::newRow("DODI") << false;
    QTest::newRow("KORB") << true;
}

// The lab stops taking the upload: the page says it waits instead of a rate
// long gone; Abort ends the transfer at once, and "Try again" sends the rest
// of the same order once the lab reads on. The lab sees one order, each file
// once, and what was sent leaves the cart.
void tst_OrderSendFaults::abortEndsAtOnceAndTryAgainSendsTheRest()
{
    QFETCH(bool, korb);
    if (korb)
        korbAtTheSummary(QStringLiteral("sendabortk"), TMSShippingStorePickup,
                         {QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(), TMSPaymentInvoice});
    else
        dodiAtTheSummary(QStringLiteral("sendabort"));
    if (QTest::currentTestFailed())
        return;
    // The DODI lab stops reading the file; the KORB lab holds its reply.
    const QString hold = korb ? QStringLiteral("upload_pause_reply") : QStringLiteral("upload_pause_after");
    sendWhileTheLabHolds(hold, korb ? QVariant(true) : QVariant(1000));
    if (QTest::currentTestFailed())
        return;
    LMUploadPage *sending = upload()->uploadPage();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-upload-waiting.png")));

    // The lab holds the upload for good: only the abort ends it.
    USER_CLICK(sending->abortButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, testsupport::StoppedWithinMs));
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->message()->text(),
             QStringLiteral("The upload was aborted. The order has not been placed yet: click Try Again to send the rest of it, "
                            "or Close to cancel it."));
    QVERIFY(aborted->tryAgainButton()->isVisible());
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-aborted.png")));

    // Bytes already in flight may still reach the lab once it reads on: the
    // held upload ends there (stored or cut) before the rest is sent.
    const auto receipts = [this] {
        return FakeLab::shared().controlState(m_lab, QStringLiteral("upload_receipts")).toMap().value(QStringLiteral("receipts")).toList().size();
    };
    const qsizetype before = receipts();
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{hold, QVariant()}}));
    if (!korb)
        QVERIFY(QTest::qWaitFor([&] { return receipts() > before; }, 10000));
    USER_CLICK(aborted->tryAgainButton());
    QVERIFY2(ends(), qPrintable(aborted->message()->text()));
    if (korb) {
        QCOMPARE(callsTo(QStringLiteral("finishOrder")), 1);
        korbLabHoldsOneOrderEachFileOnce();
    } else {
        labHoldsOneOrderEachFileOnce();
    }
    closeWithTheCartSent();
}

// The window closed while the lab holds the upload: the lab is told the
// order is aborted, the cart keeps what was not sent, and ordering again
// sends a new order that finishes.
void tst_OrderSendFaults::closeMidUploadThenOrderAgain()
{
    dodiAtTheSummary(QStringLiteral("sendclose"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    wizard()->window()->close();
    QVERIFY(idle());
    QCOMPARE(upload()->state(), LMOrderUpload::State::Idle);
    QVERIFY(QTest::qWaitFor([&] {
        return FakeLab::shared().orders(m_lab).first().toMap().value(QStringLiteral("finished")).toString()
            == QStringLiteral("abort");
    }, 10000));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    QVERIFY(!BRShoppingCart::sharedShoppingCart()->isEmpty());

    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 2);
    QCOMPARE(orders.last().toMap().value(QStringLiteral("finished")).toString(), QStringLiteral("normal"));
}

// After an abort the lab no longer knows the session (as after its
// restart): trying again says that the order was not placed and only a new
// order can go out, never a text key; a new order then goes out whole.
void tst_OrderSendFaults::labThatForgotTheOrderSaysToOrderAgain()
{
    dodiAtTheSummary(QStringLiteral("sendforgot"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    USER_CLICK(upload()->uploadPage()->abortButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, testsupport::StoppedWithinMs));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("upload_pause_after"), QVariant()}}));
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(dodi);
    Error ended;
    dodi->core().endsession_request(false, &ended);

    LMAbortedPage *aborted = upload()->abortedPage();
    USER_CLICK(aborted->tryAgainButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 30000));
    const QString message = aborted->message()->text();
    QVERIFY2(!message.contains(QStringLiteral("DODIError")) && !message.contains(QStringLiteral("msg")), qPrintable(message));
    // Its completion was never asked for: the order is not placed, and only
    // a new one goes out. Not the lab's words for its code, which ask to try
    // again where only Close is left.
    QCOMPARE(message, QStringLiteral("The lab no longer knows this order (it may have been restarted), so the order was not placed. "
                                     "Close this window and order again: the whole order is then sent anew."));
    QVERIFY2(!message.contains(QStringLiteral("try again"), Qt::CaseInsensitive), qPrintable(message));
    QVERIFY(aborted->tryAgainButton()->isHidden());
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-lab-forgot.png")));
    USER_CLICK(aborted->closeButton());
    QVERIFY(idle());

    orderToTheSummary({QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(FakeLab::shared().orders(m_lab).last().toMap().value(QStringLiteral("finished")).toString(),
             QStringLiteral("normal"));
}

// Quitting while the lab holds an upload and answers nothing else: the
// question says the order being sent stops; agreed to, the transfer and
// every exchange still queued end at once, so the process is not kept alive
// after its windows are gone.
void tst_OrderSendFaults::quittingDuringAStalledUploadEndsAtOnce()
{
    dodiAtTheSummary(QStringLiteral("sendquit"));
    if (QTest::currentTestFailed())
        return;
    sendWhileTheLabHolds(QStringLiteral("upload_pause_after"), 1000);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), true}}));
    const auto cleanUp = qScopeGuard([this] {
        LMHTTPExchange::resetCancelAllForTests();
        FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}, {QStringLiteral("upload_pause_after"), QVariant()}});
    });

    // Ctrl+Q asks first, and says that the order being sent stops;
    // Cancel leaves it sending.
    m_alerts->answer = [](const LMAlert &) { return LMAlertButton::Other; };
    m_alerts->name = QStringLiteral("quit-while-sending");
    QTest::keyClick(m_controller->mainWindow()->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    m_alerts->name.clear();
    QCOMPARE(m_alerts->alerts.size(), 1);
    QVERIFY2(m_alerts->alerts.first().message.contains(
                 LMLocalizedString(QStringLiteral("If you quit now, the order being sent stops and is not completed."))),
             qPrintable(m_alerts->alerts.first().message));
    QCOMPARE(upload()->state(), LMOrderUpload::State::Transferring);
    // Saved, the cart is not what the question is about: the order is.
    BRShoppingCart::sharedShoppingCart()->setIsModified(false);
    m_alerts->answer = [](const LMAlert &) { return LMAlertButton::Default; };
    QVERIFY(m_controller->applicationShouldTerminate());
    QCOMPARE(m_alerts->alerts.size(), 2);
    QCOMPARE(m_alerts->alerts.last().title, LMLocalizedString(QStringLiteral("Do you want to stop sending your order and quit?")));

    // The lab holds the upload and answers nothing: only the quit's cancel
    // ends the exchanges, and the protocol then goes as at the end of the
    // run, joining its upload thread.
    m_controller->applicationWillTerminate();
    m_alerts.reset();
    m_controller.reset();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(testsupport::StoppedWithinMs));
    QDeadlineTimer joined(testsupport::StoppedWithinMs);
    LMProtocolController::resetForTests();
    QVERIFY2(!joined.hasExpired(), "the upload thread was joined only once its exchange gave up on the lab");
}

void tst_OrderSendFaults::lostFinalReplyTriedAgain_data()
{
    QTest::addColumn<bool>("korb");
    QTest::addColumn<QString>("call");

    QTest::newRow("DODI declaration") << false << "orderdeclaration";
    QTest::newRow("DODI order finish") << false << "orderfinish";
    QTest::newRow("KORB startOrder") << true << "startOrder";
    QTest::newRow("KORB finishOrder") << true << "finishOrder";
}

// The lab makes or finishes the order but its answer never arrives: the
// customer is told the upload failed and may try again, which finishes that
// same order at the lab, sends no file twice and creates no second order.
void tst_OrderSendFaults::lostFinalReplyTriedAgain()
{
    QFETCH(bool, korb);
    QFETCH(QString, call);
    sendLosingTheAnswerTo(korb, call, QStringLiteral("sendlost"));
    if (QTest::currentTestFailed())
        return;
    const bool finishing = call == QStringLiteral("orderfinish") || call == QStringLiteral("finishOrder");
    if (finishing)
        unconfirmedPageSays(labOrderNumber(korb), true);
    else
        QCOMPARE(upload()->abortedPage()->heading()->text(), QStringLiteral("Upload Failed"));
    tryAgainFinishes();

    if (korb) {
        QCOMPARE(callsTo(QStringLiteral("finishOrder")), call == QStringLiteral("finishOrder") ? 2 : 1);
        korbLabHoldsOneOrderEachFileOnce();
        QVERIFY(upload()->finishedPage()->orderID()->text().toInt() >= 8000);
        return;
    }
    labHoldsOneOrderEachFileOnce();
}

void tst_OrderSendFaults::sendLosingTheAnswerTo(bool korb, const QString &call, const QString &stem, const QString &language)
{
    if (korb)
        korbAtTheSummary(stem + u'k', TMSShippingStorePickup,
                         {QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(), TMSPaymentInvoice},
                         language);
    else
        dodiAtTheSummary(stem, language);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("lose_reply_of"), QVariantList{call}}}));
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "an order without the lab's answer was reported finished");
}

QString tst_OrderSendFaults::labOrderNumber(bool korb) const
{
    if (korb) {
        const QVariantMap orders = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_orders")).toMap();
        return orders.size() == 1 ? QString::number(orders.first().toMap().value(QStringLiteral("orderID")).toLongLong())
                                  : QString();
    }
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    return orders.size() == 1 ? orders.firstKey() : QString();
}

void tst_OrderSendFaults::unconfirmedPageSays(const QString &number, bool tryAgain)
{
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), LMLocalizedString(QStringLiteral("Order Not Confirmed")));
    const QString message = aborted->message()->text();
    QVERIFY(!number.isEmpty());
    QVERIFY2(message.startsWith(LMLocalizedString(
                 QStringLiteral("The lab did not answer when order %@ was to be completed, so Lumaro cannot tell whether the lab has taken it."),
                 number)),
             qPrintable(message));
    QVERIFY2(message.contains(LMLocalizedString(QStringLiteral(
                 "The lab's confirmation mail tells you: once it arrives, the order is placed. If none arrives, please ask the lab "
                 "about this order. Until you know, please do not order these pictures again."))),
             qPrintable(message));
    for (const QString &advice : {QStringLiteral("order again"), QStringLiteral("bestellen Sie erneut"), QStringLiteral("try again."),
                                  QStringLiteral("noch einmal.")})
        QVERIFY2(!message.contains(advice, Qt::CaseInsensitive), qPrintable(message));
    QCOMPARE(aborted->tryAgainButton()->isVisible(), tryAgain);
    QCOMPARE(message.contains(LMLocalizedString(QStringLiteral("Click Try Again to ask the lab once more to complete this same order."))),
             tryAgain);
}

void tst_OrderSendFaults::unconfirmedOrderNeverAsksToOrderAgain_data()
{
    QTest::addColumn<bool>("korb");
    QTest::addColumn<QString>("language");
    QTest::newRow("DODI, English") << false << "English";
    QTest::newRow("DODI, German") << false << "de";
    QTest::newRow("KORB, English") << true << "English";
    QTest::newRow("KORB, German") << true << "de";
}

// The answer to the order's completion is lost, then the lab restarts and
// no longer knows the session: the lab holds the order completed, and each
// page says the order may stand under its number, that the lab's mail tells,
// and never that the customer should order again.
void tst_OrderSendFaults::unconfirmedOrderNeverAsksToOrderAgain()
{
    QFETCH(bool, korb);
    QFETCH(QString, language);
    sendLosingTheAnswerTo(korb, korb ? QStringLiteral("finishOrder") : QStringLiteral("orderfinish"),
                          QStringLiteral("sendunconf"), language);
    if (QTest::currentTestFailed())
        return;
    const QString number = labOrderNumber(korb);
    unconfirmedPageSays(number, true);
    if (QTest::currentTestFailed())
        return;
    const QString edition = korb ? QStringLiteral("korb-") : QStringLiteral("dodi-");
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-unconfirmed-") + edition + language + QStringLiteral(".png")));

    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("restart"), true}}));
    USER_CLICK(upload()->abortedPage()->tryAgainButton());
    QVERIFY(QTest::qWaitFor([&] { return upload()->state() == LMOrderUpload::State::Aborted; }, 60000));
    unconfirmedPageSays(number, false);
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-unconfirmed-restart-") + edition + language
                                            + QStringLiteral(".png")));
    if (korb) {
        const QVariantMap orders = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_orders")).toMap();
        QCOMPARE(orders.size(), 1);
        QVERIFY(orders.first().toMap().value(QStringLiteral("finished")).toBool());
    } else {
        QCOMPARE(FakeLab::shared().orders(m_lab).value(number).toMap().value(QStringLiteral("finished")).toString(),
                 QStringLiteral("normal"));
    }
    USER_CLICK(upload()->abortedPage()->closeButton());
    QVERIFY(idle());
}

// The order folder's place is taken by a file: the aborted page names the
// folder and why, nothing reaches the lab, and the cart stays.
void tst_OrderSendFaults::orderFolderThatCannotBeMade()
{
    dodiAtTheSummary(QStringLiteral("sendfolder"));
    if (QTest::currentTestFailed())
        return;
    const int rows = int(BRShoppingCart::sharedShoppingCart()->items().size());
    const QString folder = LMOrderFolder::path();
    QDir(folder).removeRecursively();
    QVERIFY(testsupport::writeFile(folder, "not a folder"));
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(!failure.isEmpty(), "an order without its folder was reported finished");
    LMAbortedPage *aborted = upload()->abortedPage();
    QCOMPARE(page(), aborted);
    QCOMPARE(aborted->heading()->text(), QStringLiteral("Upload Failed"));
    QVERIFY2(aborted->message()->text().contains(folder), qPrintable(aborted->message()->text()));
    QVERIFY(!aborted->message()->text().contains(QStringLiteral("User aborted")));
    QVERIFY(aborted->tryAgainButton()->isHidden());
    QVERIFY(FakeLab::shared().orders(m_lab).isEmpty());
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-folder-failed.png")));
    click(aborted->closeButton());
    QVERIFY(idle());
    QCOMPARE(int(BRShoppingCart::sharedShoppingCart()->items().size()), rows);
}

QTEST_MAIN(tst_OrderSendFaults)
#include "tst_OrderSendFaults.moc"
