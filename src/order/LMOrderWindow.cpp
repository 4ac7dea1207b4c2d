/*
 * Keeps the pages it is given in one stack, and leads both closeEvent and reject into finish,
 * which ends the dialog as rejected.
 */
#include "order/LMOrderWindow.h"

#include <QCloseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

LMOrderWindow::LMOrderWindow(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(LMLocalizedString(QStringLiteral("Order")));
    auto *layout = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    resize(560, 440);
}

void LMOrderWindow::displayView(QWidget *page)
{
    // indexOf gives -1 for a page not yet in the stack; adding it makes the stack its parent.
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
}

QWidget *LMOrderWindow::currentPage() const
{
    return m_stack->currentWidget();
}

void LMOrderWindow::closeEvent(QCloseEvent *event)
{
    finish();
    event->accept();
}

void LMOrderWindow::reject()
{
    // Escape closes as the close button does, with the wizard's close handling.
    finish();
}

void LMOrderWindow::finish()
{
    // A windowWillClose slot that closes the window again lands here and must not emit a second
    // time.
    if (m_closing)
        return;
    m_closing = true;
    emit windowWillClose();
    // Calling reject() instead would come back to finish and stop at the guard, leaving the window
    // open.
    QDialog::done(QDialog::Rejected);
    m_closing = false;
}
