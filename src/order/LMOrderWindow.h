#pragma once

#include <QDialog>

class QStackedWidget;

// The order wizard's window: one page at a time, application-modal. Closing
// it by any means (its close button, Escape, the wizard) is reported once
// through windowWillClose, before it hides.
class LMOrderWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LMOrderWindow(QWidget *parent = nullptr);

    // Makes page the shown one, adding it first when needed.
    void displayView(QWidget *page);
    QWidget *currentPage() const;
    QStackedWidget *stack() const { return m_stack; }

signals:
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void finish();

    QStackedWidget *m_stack;
    bool m_closing = false;
};
