/*
 * Builds the summary page as a three-column grid of bold captions over plain labels, with a web
 * view below that takes the remaining height. Payment and address texts are written from outside
 * through the label accessors. The billing address goes through its own setter, because its
 * caption has to appear and vanish with it. Clicked links are passed on as a signal and not opened
 * here.
 */
#include "order/LMOverviewPage.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "chrome/LMHTMLBrowser.h"

LMOverviewPage::LMOverviewPage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Summary"), QStringLiteral("Summary Text"), parent)
{
    auto *grid = new QGridLayout;
    // Headings use the label's own font made bold, so they follow the platform's font and size.
    const auto caption = [this](const QString &key) {
        QLabel *label = plainLabel(this, localized(key));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        return label;
    };
    m_payment = plainLabel(this);
    m_address = plainLabel(this);
    m_addressB = plainLabel(this);
    m_addressBLabel = caption(QStringLiteral("The billing address for your order is:"));
    for (QLabel *label : {m_payment, m_address, m_addressB})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Side by side, so that the overview below keeps most of the height.
    grid->addWidget(caption(QStringLiteral("Payment type:")), 0, 0, Qt::AlignTop);
    grid->addWidget(m_payment, 1, 0, Qt::AlignTop);
    grid->addWidget(caption(QStringLiteral("Address:")), 0, 1, Qt::AlignTop);
    grid->addWidget(m_address, 1, 1, Qt::AlignTop);
    grid->addWidget(m_addressBLabel, 0, 2, Qt::AlignTop);
    grid->addWidget(m_addressB, 1, 2, Qt::AlignTop);
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    content()->addLayout(grid);
    m_webView = new LMHTMLBrowser(this);
    m_webView->setObjectName(QStringLiteral("overviewWebView"));
    m_webView->setMinimumHeight(220);
    connect(m_webView, &LMHTMLBrowser::anchorClicked, this, &LMOverviewPage::linkActivated);
    content()->addWidget(m_webView, 1);
    // The third column starts hidden, so no caption stands over an empty address before one is
    // set.
    setBillingAddress({});
}

void LMOverviewPage::setBillingAddress(const QString &address)
{
    m_addressB->setText(address);
    // An empty address hides caption and text together; a later call with text shows both again.
    m_addressBLabel->setVisible(!address.isEmpty());
    m_addressB->setVisible(!address.isEmpty());
}

void LMOverviewPage::setCalculating(bool calculating)
{
    setSpinning(calculating);
    // Must be called again with false, or the customer can neither go back nor send.
    backButton()->setEnabled(!calculating);
    nextButton()->setEnabled(!calculating);
}
