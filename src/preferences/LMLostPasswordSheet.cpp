/*
 * Builds a dialog with two stacked pages, the question form and the confirmation, and switches
 * between them on request. It sends nothing and closes nothing by itself: buttons, Escape and the
 * window's close button end in requestRequested() or cancelRequested(), and the receiver acts on
 * them. While the receiver works it reports through setBusy(), then calls showSuccess().
 * resetForm() readies a used sheet for its next showing.
 */
#include "preferences/LMLostPasswordSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

namespace {
QString trLostPasswordSheet(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
} // namespace

LMLostPasswordSheet::LMLostPasswordSheet(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(trLostPasswordSheet("Lost Password"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);

    auto *form = new QWidget;
    m_question = plainLabel(QString(), form);
    QFont bold = m_question->font();
    bold.setBold(true);
    m_question->setFont(bold);
    m_answer = new QLineEdit(form);
    m_status = plainLabel(QString(), form);
    m_request = new QPushButton(trLostPasswordSheet("Request New Password"), form);
    m_request->setDefault(true);
    m_cancel = new QPushButton(trLostPasswordSheet("Cancel"), form);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_request);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->addWidget(plainLabel(trLostPasswordSheet("Please answer your security question. The lab then sends you a new password."), form));
    formLayout->addWidget(m_question);
    formLayout->addWidget(m_answer);
    formLayout->addLayout(buttons);

    auto *success = new QWidget;
    auto *close = new QPushButton(trLostPasswordSheet("OK"), success);
    auto *successLayout = new QVBoxLayout(success);
    successLayout->addWidget(plainLabel(trLostPasswordSheet("Your request was sent. You will receive your new password by e-mail."), success));
    successLayout->addStretch();
    successLayout->addWidget(close, 0, Qt::AlignRight);

    // The pages were created without a parent, and the stack takes ownership of them here. The
    // order of the two addWidget() calls fixes the indexes 0 (form) and 1 (success) that the page
    // methods rely on.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(form);
    m_pages->addWidget(success);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    connect(m_request, &QPushButton::clicked, this, &LMLostPasswordSheet::requestRequested);
    connect(m_cancel, &QPushButton::clicked, this, &LMLostPasswordSheet::cancelRequested);
    // OK on the success page emits the same signal as Cancel, so a receiver that must tell them
    // apart asks showsSuccess().
    connect(close, &QPushButton::clicked, this, &LMLostPasswordSheet::cancelRequested);
}

void LMLostPasswordSheet::setQuestion(const QString &question)
{
    m_question->setText(question);
}

QString LMLostPasswordSheet::answer() const
{
    return m_answer->text();
}

// The question text stays as it was; setQuestion() replaces it.
void LMLostPasswordSheet::resetForm()
{
    m_answer->clear();
    m_status->clear();
    m_pages->setCurrentIndex(0);
    setBusy(false);
}

void LMLostPasswordSheet::showSuccess()
{
    m_pages->setCurrentIndex(1);
}

bool LMLostPasswordSheet::showsSuccess() const
{
    return m_pages->currentIndex() == 1;
}

// A call without a status clears the previous one, so setBusy(false) also removes a progress text.
void LMLostPasswordSheet::setBusy(bool busy, const QString &status)
{
    m_answer->setEnabled(!busy);
    m_request->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_status->setText(status);
}

// QDialog sends Escape and the window's close button here. The base method is not called, so the
// sheet stays visible until the receiver hides it.
void LMLostPasswordSheet::reject()
{
    emit cancelRequested();
}
