#pragma once

// The order wizard walked as a customer walks it, by clicks and keys: the
// log-in, the address or the store, the coupon and the payment filled in
// and left with Next, up to the summary.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "model/protocol/TMSProtocol.h"
#include "order/LMAbortedPage.h"
#include "order/LMAddressPage.h"
#include "order/LMCouponPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderUpload.h"
#include "order/LMOrderWindow.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "order/NewOrderController.h"

#include "GrabbingPresenter.h"

namespace orderwizard {

// What a customer types into the wizard's pages.
struct Customer
{
    QString email;
    QString password;
    QString storeSearch; // empty: the store the page offers
    QString coupon;
    int payment = TMSPaymentCreditCard;
};

inline void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

inline void type(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

inline void choose(QComboBox *menu, const QVariant &data)
{
    menu->setCurrentIndex(menu->findData(data));
    emit menu->activated(menu->currentIndex());
}

inline QWidget *currentPage(NewOrderController *wizard)
{
    return wizard->window() ? wizard->window()->currentPage() : nullptr;
}

inline bool idle(NewOrderController *wizard)
{
    return QTest::qWaitFor([&] { return !wizard->isBusy(); }, 30000);
}

// What the customer enters on the page shown.
inline void fillPage(NewOrderController *wizard, QWidget *current, const Customer &customer)
{
    if (current == wizard->loginPage()) {
        type(wizard->loginPage()->emailField(), customer.email);
        type(wizard->loginPage()->passwordField(), customer.password);
    } else if (current == wizard->addressPage()) {
        LMAddressPage *address = wizard->addressPage();
        if (address->firstname()->text().isEmpty()) {
            type(address->firstname(), QStringLiteral("Anna"));
            type(address->lastname(), QStringLiteral("Berg"));
            type(address->street(), QStringLiteral("Hafenweg 3"));
            type(address->zip(), QStringLiteral("24103"));
            type(address->city(), QStringLiteral("Kiel"));
        }
        // A lab that lists the country's states wants one.
        if (address->statePopUp()->isVisible() && address->state()->text().isEmpty()
            && address->statePopUp()->findData(QStringLiteral("SH")) >= 0)
            choose(address->statePopUp(), QStringLiteral("SH"));
    } else if (current == wizard->pickupStorePage()) {
        LMPickupStorePage *store = wizard->pickupStorePage();
        if (!customer.storeSearch.isEmpty()) {
            type(store->searchField(), customer.storeSearch);
            QTest::keyClick(store->searchField(), Qt::Key_Return);
            QVERIFY(idle(wizard));
            QVERIFY2(store->resultList()->count() >= 1, qPrintable(store->errorField()->text()));
            store->resultList()->setCurrentIndex(store->resultList()->count() - 1);
            emit store->resultList()->activated(store->resultList()->currentIndex());
        }
        QVERIFY2(store->nextButton()->isEnabled(), "no store chosen");
    } else if (current == wizard->couponPage() && !customer.coupon.isEmpty()) {
        LMCouponPage *coupon = wizard->couponPage();
        type(coupon->couponCode(), customer.coupon);
        if (coupon->validateButton()->isVisible()) {
            click(coupon->validateButton());
            QVERIFY(idle(wizard));
            // A disc's code is only marked, for the lab to check when it reads the disc.
            if (!wizard->flags().cdOrder)
                QVERIFY2(coupon->sumString()->text().contains(customer.coupon), qPrintable(coupon->sumString()->text()));
        }
    } else if (current == wizard->paymentPage()) {
        LMPaymentPage *payment = wizard->paymentPage();
        QVERIFY2(payment->paymentSelector()->findData(customer.payment) >= 0, "the lab does not offer the payment");
        choose(payment->paymentSelector(), customer.payment);
        // The fields the page asks for: none where the customer pays at the store.
        if (customer.payment == TMSPaymentCreditCard && payment->ccNumber()->isVisible()) {
            type(payment->ccHolder(), QStringLiteral("Anna Berger"));
            type(payment->ccNumber(), QStringLiteral("4111111111111111"));
            type(payment->ccCVVNumber(), QStringLiteral("123"));
        } else if (customer.payment == TMSPaymentDebit && payment->debitAccountNumber()->isVisible()) {
            type(payment->debitAccountHolder(), QStringLiteral("Anna Berger"));
            type(payment->debitAccountNumber(), QStringLiteral("1234567890"));
            type(payment->debitBankCode(), QStringLiteral("20050550"));
            type(payment->debitBankName(), QStringLiteral("Hafenbank"));
        }
    }
}

// From the page shown to target, each page filled and left with its Next
// button; no alert may come on the way.
inline void walkTo(QWidget *target, NewOrderController *wizard, const GrabbingPresenter &alerts, const Customer &customer)
{
    for (int step = 0; step < 8 && currentPage(wizard) != target; ++step) {
        QWidget *current = currentPage(wizard);
        fillPage(wizard, current, customer);
        if (QTest::currentTestFailed())
            return;
        auto *orderPage = qobject_cast<LMOrderPage *>(current);
        QVERIFY(orderPage);
        click(orderPage->nextButton());
        QVERIFY(idle(wizard));
        QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.isEmpty() ? QString()
                                                        : QStringLiteral("after %1: %2: %3").arg(current->metaObject()->className(),
                                                                     alerts.alerts.first().title, alerts.alerts.first().message)));
        QVERIFY2(currentPage(wizard) != current, qPrintable(QStringLiteral("the wizard stayed on %1").arg(current->metaObject()->className())));
    }
    QCOMPARE(currentPage(wizard), target);
}

inline void walkToTheSummary(NewOrderController *wizard, const GrabbingPresenter &alerts, const Customer &customer)
{
    walkTo(wizard->overviewPage(), wizard, alerts, customer);
}

// The upload started by the summary's button, waited for to its end: it
// must finish, else the aborted page's words fail the test.
inline void uploadFinishes(LMOrderUpload *upload)
{
    QVERIFY(upload);
    QVERIFY(QTest::qWaitFor([&] {
        return upload->state() == LMOrderUpload::State::Finished || upload->state() == LMOrderUpload::State::Aborted;
    }, 240000));
    QVERIFY2(upload->state() == LMOrderUpload::State::Finished,
             qPrintable(upload->abortedPage()->heading()->text() + u' ' + upload->abortedPage()->message()->text()));
}

} // namespace orderwizard
