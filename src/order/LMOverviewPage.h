#pragma once

#include "order/LMOrderPage.h"

class LMHTMLBrowser;

// The wizard's summary before sending: the payment, the address the order
// goes to (or the pickup store), the billing address when it differs, and
// the order overview page with every product and the lab's totals.
class LMOverviewPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMOverviewPage(QWidget *parent = nullptr);

    QLabel *payment() const { return m_payment; }
    QLabel *address() const { return m_address; }
    QLabel *addressB() const { return m_addressB; }
    QLabel *addressBLabel() const { return m_addressBLabel; }
    LMHTMLBrowser *webView() const { return m_webView; }

    // The billing address beside the shipping one, or no billing address.
    void setBillingAddress(const QString &address);
    // While the totals are asked: back, next and the page disabled.
    void setCalculating(bool calculating);

signals:
    // A web address of the page was clicked.
    void linkActivated(const QUrl &url);

private:
    QLabel *m_payment;
    QLabel *m_address;
    QLabel *m_addressB;
    QLabel *m_addressBLabel;
    LMHTMLBrowser *m_webView;
};
