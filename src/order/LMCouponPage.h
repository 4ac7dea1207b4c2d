#pragma once

#include "order/LMOrderPage.h"

class QLineEdit;

// The wizard's coupon page: the coupon code, its check at the lab and the
// text of the coupon used and the sum.
class LMCouponPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMCouponPage(QWidget *parent = nullptr);

    QLineEdit *couponCode() const { return m_code; }
    QPushButton *validateButton() const { return m_validate; }
    QLabel *sumString() const { return m_sum; }

    // While the lab checks a code: back, validate, next and the sum text disabled.
    void setChecking(bool checking);

private:
    QLineEdit *m_code;
    QPushButton *m_validate;
    QLabel *m_sum;
};
