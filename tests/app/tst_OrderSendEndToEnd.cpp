// An order sent from the cart screen on both demo editions through their lab
// protocols against the fake lab, by clicks and keys as a customer sends it:
// the cart opened, the wizard walked from the log-in through the store or
// the address, the coupon and the payment to the summary with the lab's
// totals, the upload with its progress, the finished page with the lab's
// number and the confirmation. The lab's copy of every file is compared with
// the order folder (kept by the debugging setting). Then the same cart as a
// disc order, burned by the real disc recording program into an image file
// that is read back.
#include <QtTest>

#include <QTimer>

#include "OrderSendFixture.h"
#include "helpers/LMLog.h"

class tst_OrderSendEndToEnd : public OrderSendFixture
{
    Q_OBJECT
private slots:
    void initTestCase() { initCase(); }
    void cleanup() { cleanupCase(); }
    void dodiDemoEdition();
    void korbDemoEdition();
    void uploadPageStatesAgainstTheLab();
    void onlineDiscOrderUploadsThenBurns();
    void korbFormPayment();
};

void tst_OrderSendEndToEnd::dodiDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("senddodi"));
    start(qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol()));

    // Picked up at a store found by its city, paid by card with a coupon.
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QStringLiteral("Hamburg"),
                        QStringLiteral("MINUS500"), TMSPaymentCreditCard};
    sendPickupOrder(anna);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(*std::max_element(m_progress.cbegin(), m_progress.cend()), 100);

    // The lab's one order: finished, its number on the page, every declared file as the order folder has it.
    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    const QString orderID = orders.firstKey();
    const QVariantMap order = orders.first().toMap();
    QCOMPARE(order.value("finished").toString(), QStringLiteral("normal"));
    QCOMPARE(upload()->finishedPage()->orderID()->text(), orderID);
    const QVariantMap received = order.value("received").toMap();
    QVERIFY(!order.value("files").toList().isEmpty());
    for (const QVariant &name : order.value("files").toList()) {
        const QString file = LMOrderFolder::path() + u'/' + name.toString();
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(received.value(name.toString()).toMap().value("sha256").toString(), sha256(testsupport::readFile(file)));
    }
    QVERIFY(QDir().mkpath(m_folder));
    // What the lab was told: the card the customer chose, the store, and the
    // matte print as the matte article of its format.
    const QStringList declarations = labBodiesWith(QStringLiteral("<orderdeclaration_request"));
    QCOMPARE(declarations.size(), 1);
    const QString declaration = declarations.first();
    QVERIFY2(declaration.contains(QStringLiteral("<delivery_type>0</delivery_type>")), qPrintable(declaration));
    QVERIFY2(declaration.contains(QStringLiteral("<payment_id>1</payment_id>")), qPrintable(declaration));
    QVERIFY(!declaration.contains(QStringLiteral("<loc_id>0</loc_id>")));
    QCOMPARE(declaration.count(QStringLiteral("art_id=\"91015\"")), 1);
    QCOMPARE(declaration.count(QStringLiteral("art_id=\"1015\"")), 1);
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-dodi-finished.png")));
    confirmationReads(orderID);
    closeWithTheCartSent();

    // The same cart as a disc sent by mail: burned with its description,
    // declared to no lab. No coupon: a disc sent by mail has its code checked
    // in a session with the lab, which a disc order does not open.
    Customer withoutCoupon = anna;
    withoutCoupon.coupon.clear();
    fillCartAndOpenIt(TMSShippingMail, ShoppingCartDisplay::CDOrder);
    orderToTheSummary(withoutCoupon);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(wizard()->flags().offlineCDOrder);
    const QString discFailure = sendFromTheSummary(true);
    QVERIFY2(discFailure.isEmpty(), qPrintable(discFailure));
    QCOMPARE(FakeLab::shared().orders(m_lab).size(), 1);
    QCOMPARE(BRPreferences::preferences()->bundlekeyValue(BRBundleCDISOName).toString(), QStringLiteral("LUMARO_ORDER"));
    imageHoldsTheOrderFolder();
    closeWithTheCartSent();
}

void tst_OrderSendEndToEnd::korbDemoEdition()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("sendkorb"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    start(bundle);
    if (QTest::currentTestFailed())
        return;

    // Picked up at the edition's own store, paid by invoice with a coupon.
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QStringLiteral("SPRING5"),
                        TMSPaymentInvoice};
    sendPickupOrder(anna);
    if (QTest::currentTestFailed())
        return;

    // The lab's number on the page; each file it stored as the order folder has it.
    const QString orderID = upload()->finishedPage()->orderID()->text();
    QVERIFY2(orderID.toInt() >= 8000, qPrintable(orderID));
    bool finished = false;
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        finished = finished || record.toMap().value("body").toString().contains("finishOrder");
    QVERIFY(finished);
    const QVariantMap sessions = FakeLab::shared().controlState(m_lab, QStringLiteral("korb_uploads")).toMap();
    QCOMPARE(sessions.size(), 1);
    const QVariantMap stored = sessions.first().toMap();
    QVERIFY(!stored.isEmpty());
    const QMap<QString, QString> folder = filesBelow(LMOrderFolder::path());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QString local = folder.value(it.key());
        for (auto file = folder.cbegin(); local.isEmpty() && file != folder.cend(); ++file)
            if (QFileInfo(file.key()).fileName() == it.key())
                local = file.value();
        QVERIFY2(!local.isEmpty(), qPrintable(it.key()));
        QCOMPARE(sha256(testsupport::readFile(it.value().toMap().value("path").toString())), sha256(testsupport::readFile(local)));
    }
    // What the lab was told: the matte print by the lab's name of the paper.
    const QStringList started = labBodiesWith(QStringLiteral("startOrder"));
    QCOMPARE(started.size(), 1);
    QVERIFY2(started.first().contains(QRegularExpression(QStringLiteral("<paperType[^>]*>matt</paperType>"))),
             qPrintable(started.first()));
    QVERIFY(!started.first().contains(QStringLiteral("{matte}")));
    QVERIFY(wizard()->window()->grab().save(m_folder + QStringLiteral("/send-korb-finished.png")));
    confirmationReads(orderID);
    closeWithTheCartSent();

    // The same cart as a disc brought to the store: burned, never uploaded.
    fillCartAndOpenIt(TMSShippingStorePickup, ShoppingCartDisplay::CDOrder);
    orderToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    const QString discFailure = sendFromTheSummary(true);
    QVERIFY2(discFailure.isEmpty(), qPrintable(discFailure));
    imageHoldsTheOrderFolder();
    closeWithTheCartSent();
}

// The upload page as the customer sees it against the lab, each file's
// reply held a moment: preparing, then sending with the picture being sent,
// the rate and the time left, then the finished page.
void tst_OrderSendEndToEnd::uploadPageStatesAgainstTheLab()
{
    dodiAtTheSummary(QStringLiteral("sendstates"));
    if (QTest::currentTestFailed())
        return;
    QVERIFY(FakeLab::shared().setSwitches(
        m_lab, {{QStringLiteral("late"),
                 QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("dodi_upload")}}},
                             {QStringLiteral("value"), 1.2}}}}));
    QList<LMOrderUpload::State> states;
    QString preparing;
    connect(upload(), &LMOrderUpload::stateChanged, this, [&] {
        states << upload()->state();
        if (upload()->state() == LMOrderUpload::State::Preparing)
            preparing = upload()->uploadPage()->info()->text();
    });
    bool previewShown = false;
    QString figures;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        LMUploadPage *sending = upload()->uploadPage();
        if (!sending || upload()->state() != LMOrderUpload::State::Transferring)
            return;
        previewShown = previewShown || !sending->imageView()->pixmap().isNull();
        if (figures.isEmpty())
            figures = sending->figures()->text();
    });
    watch.start(20);
    const QString failure = sendFromTheSummary(false);
    watch.stop();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(states.size() >= 3);
    QCOMPARE(states.first(), LMOrderUpload::State::Preparing);
    QCOMPARE(preparing, QStringLiteral("Preparing the upload…"));
    QVERIFY(states.contains(LMOrderUpload::State::Transferring));
    QCOMPARE(states.last(), LMOrderUpload::State::Finished);
    QVERIFY(previewShown);
    // A mail order paid by card: the lab got the card and the address.
    const QStringList declarations = labBodiesWith(QStringLiteral("<orderdeclaration_request"));
    QCOMPARE(declarations.size(), 1);
    QVERIFY2(declarations.first().contains(QStringLiteral("<payment_id>1</payment_id>")), qPrintable(declarations.first()));
    QVERIFY(declarations.first().contains(QStringLiteral("<cc_number>4111111111111111</cc_number>")));
    QVERIFY(declarations.first().contains(QRegularExpression(QStringLiteral("<shipping_address firstname=\"\\w+\" lastname=\"\\w+\" street=\"[^\"]+\" zip=\"\\d{5}\""))));
    // "12.3 KB/s Time remaining: 2 seconds" or the like.
    QVERIFY2(figures.contains(QRegularExpression(QStringLiteral("B/s .+: .*\\d"))), qPrintable(figures));
}

// A disc sent by mail that the lab takes as an online order: declared to
// the lab, its description written with the lab's number, then burned with
// the bars shown again. With everything logged, the customer's password and
// card number are in no file of the home (the order folder, the settings,
// the caches, the log file), on the disc, in the confirmation or on the console.
void tst_OrderSendEndToEnd::onlineDiscOrderUploadsThenBurns()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("sendonlinedisc"));
    start(qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    BRPreferences::preferences()->setValue(true, QStringLiteral("CDOrderWithMailDeliveryShippingIsOnline"));
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("kiwi-7"), QString(), QString(), TMSPaymentCreditCard};
    const QStringList secrets{anna.password, QStringLiteral("4111111111111111")};
    // Everything logged, to the console and the log file; the tests after
    // this one in the process log as before.
    // Quitting the application may have made a fresh logger by then.
    const auto restoreLogging = qScopeGuard(
        [level = LMLog::sharedLogger()->logLevel(), toFile = LMLog::sharedLogger()->logToFile()] {
            LMLog::sharedLogger()->setLogLevel(level);
            LMLog::sharedLogger()->setLogToFile(toFile);
        });
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    fillCartAndOpenIt(TMSShippingMail, ShoppingCartDisplay::CDOrder);
    orderToTheSummary(anna);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(wizard()->flags().onlineCDOrder);
    bool barsShownForTheBurn = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        barsShownForTheBurn = barsShownForTheBurn
            || (upload()->currentBurn() && upload()->uploadPage()->progress()->isVisible());
    });
    watch.start(20);
    const QString failure = sendFromTheSummary(true);
    watch.stop();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(barsShownForTheBurn);

    const QVariantMap orders = FakeLab::shared().orders(m_lab);
    QCOMPARE(orders.size(), 1);
    const QString orderID = orders.firstKey();
    QVERIFY(upload()->finishedPage()->orderID()->text() != QStringLiteral("CD"));
    bool described = false;
    for (const QString &file : filesBelow(LMOrderFolder::path()))
        described = described || testsupport::readFile(file).contains(orderID.toUtf8());
    QVERIFY2(described, "no file of the disc names the lab's order");
    imageHoldsTheOrderFolder();
    if (QTest::currentTestFailed())
        return;

    // The home holds the order folder, the settings, the caches and the log file.
    LMLog::sharedLogger()->setLogToFile(false);
    int files = 0;
    QStringList found = testsupport::secretsInFiles(QDir::homePath(), secrets, &files);
    QVERIFY(files > 3);
    const QByteArray image = testsupport::readFile(m_image) + testsupport::readFile(upload()->htmlFile());
    for (const QString &secret : secrets)
        if (image.contains(secret.toUtf8()))
            found << QStringLiteral("disc or confirmation: ") + secret;
    const QString logged = console.text();
    for (const QString &secret : secrets)
        if (logged.contains(secret))
            found << QStringLiteral("log: ") + secret;
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// The KORB demo's PayPal: the lab's payment page is opened in the browser
// (here: fetched by the test) and the alert confirmed, and the order
// finishes. Giving up on the payment shows the summary again, and the lab
// finishes nothing.
void tst_OrderSendEndToEnd::korbFormPayment()
{
    const Customer anna{QStringLiteral("anna@example.org"), QStringLiteral("demo"), QString(), QString(), TMSPaymentPayPal};
    korbAtTheSummary(QStringLiteral("sendpaypal"), TMSShippingMail, anna);
    if (QTest::currentTestFailed())
        return;
    const auto finishes = [this] {
        int count = 0;
        for (const QVariant &record : FakeLab::shared().records(m_lab))
            count += record.toMap().value(QStringLiteral("body")).toString().contains(QStringLiteral("finishOrder"));
        return count;
    };
    QStringList opened;
    m_services->browser = [&opened](const QUrl &url) {
        opened << url.toString();
        FakeLab::shared().fetch(url);
    };
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("korb_payment_open"), true}}));
    QCOMPARE(wizard()->protocol()->paymentType(), int(TMSPaymentPayPal));

    // Given up: Abort on the alert that says the payment was not made.
    m_alerts->answer = [](const LMAlert &alert) {
        return alert.alternateButton.isEmpty() ? LMAlertButton::Default : LMAlertButton::Alternate;
    };
    click(wizard()->overviewPage()->nextButton());
    const auto asked = [&] { return !m_alerts->alerts.isEmpty() && !m_alerts->alerts.last().alternateButton.isEmpty(); };
    QTest::qWaitFor([&] { return asked() || upload()->state() == LMOrderUpload::State::Finished
                                 || upload()->state() == LMOrderUpload::State::Aborted; }, 120000);
    QStringList said;
    for (const LMAlert &alert : m_alerts->alerts)
        said << alert.title + QStringLiteral(": ") + alert.message;
    QVERIFY2(asked(), qPrintable(QStringLiteral("state %1, alerts: %2, aborted page: %3")
                                     .arg(int(upload()->state()))
                                     .arg(said.join(QStringLiteral(" | ")),
                                          upload()->abortedPage() ? upload()->abortedPage()->message()->text() : QString())));
    QVERIFY(QTest::qWaitFor([&] { return page() == wizard()->overviewPage() && upload()->state() == LMOrderUpload::State::Idle; }, 60000));
    QVERIFY(!opened.isEmpty());
    QVERIFY2(opened.first().startsWith(QStringLiteral("http")), qPrintable(opened.first()));
    QCOMPARE(finishes(), 0);

    // Paid: the page opened, the alert confirmed.
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("korb_payment_open"), QVariant()}}));
    m_alerts->answer = nullptr;
    m_alerts->alerts.clear();
    const QString failure = sendFromTheSummary(false);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!m_alerts->alerts.isEmpty());
    QCOMPARE(finishes(), 1);
    QVERIFY(upload()->finishedPage()->orderID()->text().toInt() >= 8000);
}

QTEST_MAIN(tst_OrderSendEndToEnd)
#include "tst_OrderSendEndToEnd.moc"
