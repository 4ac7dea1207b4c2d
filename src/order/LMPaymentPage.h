#pragma once

#include "order/LMOrderPage.h"

#include "order/LMPaymentRules.h"

class QComboBox;
class QLineEdit;
class QStackedWidget;

// The wizard's payment page: the payment types the lab accepts and the
// sub-page of the chosen one (card, bank account, invoice, a payment form
// in the browser). Card and account fields are cleared for every order.
class LMPaymentPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMPaymentPage(QWidget *parent = nullptr);

    QComboBox *paymentSelector() const { return m_selector; }
    QStackedWidget *tabView() const { return m_tabs; }
    QComboBox *ccSelector() const { return m_ccSelector; }
    QComboBox *ccExpiryMonth() const { return m_month; }
    QComboBox *ccExpiryYear() const { return m_year; }
    QLineEdit *ccNumber() const { return m_number; }
    QLineEdit *ccHolder() const { return m_holder; }
    QLineEdit *ccCVVNumber() const { return m_cvv; }
    QPushButton *cvvInfoButton() const { return m_cvvInfo; }
    QLineEdit *debitAccountHolder() const { return m_debitHolder; }
    QLineEdit *debitAccountNumber() const { return m_debitNumber; }
    QLineEdit *debitBankCode() const { return m_bankCode; }
    QLineEdit *debitBankName() const { return m_bankName; }
    QPushButton *openBrowserButton() const { return m_openBrowser; }
    QLabel *paymentError() const { return m_error; }

    // The selected payment type's tag; -1 when none is selected.
    int selectedTag() const;
    // The card data as typed; brand: the chosen card type's.
    LMPaymentRules::Card card(const QString &brand) const;
    LMPaymentRules::Bank bank() const;
    void setExpiryYears(const QStringList &years);
    // Says what is wrong with field under the sub-page and puts the cursor
    // there; Field::None takes the message away.
    void showWrongField(LMPaymentRules::Field field);
    // Empties every card and account field.
    void clearSecrets();

private:
    void resetExpiry();

    QComboBox *m_selector;
    QStackedWidget *m_tabs;
    QComboBox *m_ccSelector, *m_month, *m_year;
    QLineEdit *m_number, *m_holder, *m_cvv;
    QPushButton *m_cvvInfo;
    QLineEdit *m_debitHolder, *m_debitNumber, *m_bankCode, *m_bankName;
    QPushButton *m_openBrowser;
    QLabel *m_error;
};
