/*
 * Lays out the last order page once, in its constructor: title and address above a form with
 * billing address and order number, then the confirmation button. The value labels get no text
 * here; other code reaches them through the header's accessors.
 */
#include "order/LMFinishedPage.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

LMFinishedPage::LMFinishedPage(QWidget *parent) : LMOrderPage(QStringLiteral("Thank you for your order"), QString(), parent)
{
    m_title = plainLabel(this);
    m_title->setObjectName(QStringLiteral("finishedTitle"));
    m_title->setWordWrap(true);
    content()->addWidget(m_title);
    m_address = plainLabel(this);
    m_address->setObjectName(QStringLiteral("finishedAddress"));
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_address);

    QFormLayout *form = addForm();
    // Row labels are kept as members so that they can be hidden apart from their values.
    m_billingLabel = plainLabel(this, localized(QStringLiteral("Billing address:")));
    m_billing = plainLabel(this);
    m_billing->setObjectName(QStringLiteral("finishedBilling"));
    form->addRow(m_billingLabel, m_billing);
    m_orderIDLabel = plainLabel(this, localized(QStringLiteral("Order number:")));
    m_orderID = plainLabel(this);
    m_orderID->setObjectName(QStringLiteral("finishedOrderID"));
    m_orderID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = m_orderID->font();
    font.setBold(true);
    m_orderID->setFont(font);
    form->addRow(m_orderIDLabel, m_orderID);

    m_confirmation = new QPushButton(localized(QStringLiteral("Print Confirmation…")), this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_confirmation);
    row->addStretch(1);
    content()->addLayout(row);
    // Takes up the spare height, so that the content stays at the top.
    content()->addStretch(1);

    backButton()->hide();
    // closeButton() returns this same Next button, so only its text changes here.
    nextButton()->setText(localized(QStringLiteral("Close")));
}
