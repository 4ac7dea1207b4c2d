#pragma once

#include "order/LMOrderPage.h"

class QLabel;

// The page that says why the order did not go out or the disc was not
// burned. Try again (the back button, only after a failed transfer) sends
// the same order again; Close ends the order. Main thread only.
class LMAbortedPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMAbortedPage(QWidget *parent = nullptr);

    QLabel *heading() const { return titleLabel(); }
    QLabel *message() const { return m_message; }
    QPushButton *tryAgainButton() const { return backButton(); }
    QPushButton *closeButton() const { return nextButton(); }

    void show(const QString &heading, const QString &message, bool canTryAgain);

private:
    QLabel *m_message;
};
