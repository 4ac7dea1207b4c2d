/*
 * Builds the order wizard's failure page from the buttons of LMOrderPage, and show() fills it for
 * one failure.
 */
#include "order/LMAbortedPage.h"

#include <QLabel>
#include <QPushButton>
#include <QBoxLayout>

LMAbortedPage::LMAbortedPage(QWidget *parent) : LMOrderPage(QStringLiteral("Upload Failed"), QString(), parent)
{
    m_message = plainLabel(this);
    m_message->setObjectName(QStringLiteral("abortedMessage"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    content()->addWidget(m_message);
    content()->addStretch(1);
    backButton()->setText(localized(QStringLiteral("Try again")));
    nextButton()->setText(localized(QStringLiteral("Close")));
}

void LMAbortedPage::show(const QString &heading, const QString &message, bool canTryAgain)
{
    titleLabel()->setText(heading);
    m_message->setText(message);
    backButton()->setVisible(canTryAgain);
    // One of the two buttons is the default: Try again when it is shown, otherwise Close, so
    // Return does not land on a hidden button.
    nextButton()->setDefault(!canTryAgain);
    backButton()->setDefault(canTryAgain);
}
