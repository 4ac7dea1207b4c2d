#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The lost-password sheet: the account's security question, the answer
// field and, once the lab accepted the request, the success view in place of
// the form. Shown window-modal on its parent window. Main thread only.
class LMLostPasswordSheet : public QDialog
{
    Q_OBJECT
public:
    explicit LMLostPasswordSheet(QWidget *parent = nullptr);

    // The question comes from the lab: shown as plain text.
    void setQuestion(const QString &question);
    QString answer() const;
    // Back to the question form with an empty answer.
    void resetForm();
    void showSuccess();
    bool showsSuccess() const;
    void setBusy(bool busy, const QString &status = {});

    QLabel *questionLabel() const { return m_question; }
    QLineEdit *answerField() const { return m_answer; }
    QPushButton *requestButton() const { return m_request; }

signals:
    void requestRequested();
    void cancelRequested();

protected:
    void reject() override;

private:
    QStackedWidget *m_pages;
    QLabel *m_question;
    QLineEdit *m_answer;
    QLabel *m_status;
    QPushButton *m_request;
    QPushButton *m_cancel;
};
