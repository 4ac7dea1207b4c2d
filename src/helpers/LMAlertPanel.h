#pragma once

#include <QDialog>

#include "helpers/LMAlertPresenter.h"

class QPushButton;
class QTableView;
class QPlainTextEdit;
class LMErrorTableController;

// The modal alert: icon, bold title, plain-text message, an optional detail
// table or text, and up to three buttons (other at the left, then alternate
// and default at the right). Main thread only.
class LMAlertPanel : public QDialog
{
    Q_OBJECT
public:
    static constexpr int DetailHeight = 200;

    explicit LMAlertPanel(const LMAlert &alert, QWidget *parent = nullptr);
    ~LMAlertPanel() override;

    // The button that ended the panel (Escape and closing count as the
    // alternate button, or as the default one when it is the only button).
    LMAlertButton clickedButton() const { return m_clicked; }
    QPushButton *button(LMAlertButton which) const;
    // The detail table or text view; null when the alert has none.
    QTableView *detailTable() const { return m_table; }
    QPlainTextEdit *detailTextView() const { return m_textView; }

public slots:
    void reject() override;

private:
    QWidget *makeDetailArea(const LMAlert &alert);
    QTableView *makeTable(const QVariantList &items);
    QPushButton *addButton(const QString &title, LMAlertButton which);
    void finish(LMAlertButton which);

    LMAlertButton m_clicked = LMAlertButton::Default;
    QPushButton *m_default = nullptr;
    QPushButton *m_alternate = nullptr;
    QPushButton *m_other = nullptr;
    QTableView *m_table = nullptr;
    QPlainTextEdit *m_textView = nullptr;
    LMErrorTableController *m_tableController = nullptr;
};
