/*
 * Lays out the coupon form with a sum text below it and locks the page's controls while a code is
 * being checked; the check itself is left to whoever uses the accessors.
 */
#include "order/LMCouponPage.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

LMCouponPage::LMCouponPage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Coupon"), QStringLiteral("If you have a coupon, enter its code here."), parent)
{
    QFormLayout *form = addForm();
    auto *row = new QHBoxLayout;
    m_code = new QLineEdit(this);
    m_validate = new QPushButton(localized(QStringLiteral("Validate")), this);
    row->addWidget(m_code, 1);
    row->addWidget(m_validate);
    form->addRow(localized(QStringLiteral("Coupon code:")), row);
    m_sum = plainLabel(this);
    // The text's tab stands between a caption and its amount.
    m_sum->setWordWrap(false);
    content()->addWidget(m_sum);
    content()->addStretch(1);
}

void LMCouponPage::setChecking(bool checking)
{
    setSpinning(checking);
    // The code field is not in this list and stays enabled. The casts give the braced list one
    // element type.
    for (QWidget *control : {static_cast<QWidget *>(backButton()), static_cast<QWidget *>(m_validate),
                             static_cast<QWidget *>(nextButton()), static_cast<QWidget *>(m_sum)})
        control->setEnabled(!checking);
}
