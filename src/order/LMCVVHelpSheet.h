#pragma once

#include <QDialog>

class QPushButton;

// Explains where a card's verification value stands. Window-modal on the wizard.
class LMCVVHelpSheet : public QDialog
{
    Q_OBJECT
public:
    explicit LMCVVHelpSheet(QWidget *parent = nullptr);
    QPushButton *okButton() const { return m_ok; }

private:
    QPushButton *m_ok;
};
