#pragma once

#include <QString>

class LMOrderHost;
class QObject;

// What the order wizard tells the panel that started it.
class LMOrderWizardDelegate
{
public:
    virtual ~LMOrderWizardDelegate() = default;
    // The wizard's window closed, with or without an order sent.
    virtual void orderFinished() = 0;
    // What the order held has left the cart (the window still shows the
    // order's end): the rows shown are the cart's as it is now.
    virtual void orderSent() {}
    // The lab's data changed during the order: the rows are shown again.
    virtual void reloadData() {}
};

// The order wizard as the cart panel starts it. Main thread only.
class LMOrderWizard
{
public:
    virtual ~LMOrderWizard() = default;

    // Not owned.
    virtual void setDelegate(LMOrderWizardDelegate *delegate) = 0;
    // Decides the order type and its steps from the protocol and the edition.
    virtual void configureOrder() = 0;
    // Opens the wizard at its first step; an empty coupon code: none.
    virtual void startOrderWithCoupon(const QString &coupon) = 0;
    // The Preferences window whose account sheets the wizard opens; not owned.
    virtual void setPreferenceController(QObject *controller) { Q_UNUSED(controller); }
    // The application controller (terms, web addresses); not owned.
    virtual void setOrderHost(LMOrderHost *host) { Q_UNUSED(host); }
};
