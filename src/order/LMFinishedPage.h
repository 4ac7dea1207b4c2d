#pragma once

#include "order/LMOrderPage.h"

class QLabel;

// The page that says the order went out (or the disc is burned), where it
// goes and its number, with the confirmation to print; Next closes the
// window. Main thread only.
class LMFinishedPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMFinishedPage(QWidget *parent = nullptr);

    QLabel *finishedTitle() const { return m_title; }
    QLabel *address() const { return m_address; }
    QLabel *billingAddress() const { return m_billing; }
    QLabel *billingLabel() const { return m_billingLabel; }
    QLabel *orderID() const { return m_orderID; }
    QLabel *orderIDLabel() const { return m_orderIDLabel; }
    QPushButton *confirmationButton() const { return m_confirmation; }
    QPushButton *closeButton() const { return nextButton(); }

private:
    QLabel *m_title;
    QLabel *m_address;
    QLabel *m_billingLabel;
    QLabel *m_billing;
    QLabel *m_orderIDLabel;
    QLabel *m_orderID;
    QPushButton *m_confirmation;
};
