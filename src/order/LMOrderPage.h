#pragma once

#include <QWidget>

class LMSpinner;
class QBoxLayout;
class QFormLayout;
class QLabel;
class QPushButton;

// What every page of the order wizard has: a heading, an explanation, its
// own content, and a row with Back, a spinner and Next. Texts are the
// edition's translations. Main thread only.
class LMOrderPage : public QWidget
{
    Q_OBJECT
public:
    LMOrderPage(const QString &titleKey, const QString &textKey, QWidget *parent = nullptr);

    QPushButton *backButton() const { return m_back; }
    QPushButton *nextButton() const { return m_next; }
    LMSpinner *spinner() const { return m_spinner; }
    QLabel *textLabel() const { return m_text; }
    QLabel *titleLabel() const { return m_title; }

    // Spinner turning and shown, or stopped and hidden.
    void setSpinning(bool spinning);

    // The translation of key.
    static QString localized(const QString &key);
    // A label showing text as it stands (lab and shop texts are never markup).
    static QLabel *plainLabel(QWidget *parent, const QString &text = {});

protected:
    // The page's own controls go between the explanation and the button row.
    QBoxLayout *content() const { return m_content; }
    QFormLayout *addForm();
    // The line under the page's fields that says what is wrong with one;
    // added last, it goes away as soon as the customer changes a field, so
    // it never speaks of a value already mended.
    QLabel *addFieldMessage();

private:
    QLabel *m_title;
    QLabel *m_text;
    QBoxLayout *m_content;
    QPushButton *m_back;
    QPushButton *m_next;
    LMSpinner *m_spinner;
};
