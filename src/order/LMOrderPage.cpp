/*
 * Builds the frame that the wizard's pages share and offers helpers for filling it. The
 * constructor sets up heading, explanation, an empty content area and the button row. A derived
 * page then adds its controls through content or addForm, and calls addFieldMessage after them,
 * because that connects only the fields that exist by then.
 */
#include "order/LMOrderPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMSpinner.h"

LMOrderPage::LMOrderPage(const QString &titleKey, const QString &textKey, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    m_title = plainLabel(this, localized(titleKey));
    QFont font = m_title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);
    m_text = plainLabel(this, textKey.isEmpty() ? QString() : localized(textKey));
    m_text->setWordWrap(true);
    // The label exists even without a text key, so textLabel is never null; hidden, it takes no
    // room in the layout.
    m_text->setVisible(!textKey.isEmpty());
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_content = new QVBoxLayout;
    // The stretch gives spare height to the content.
    layout->addLayout(m_content, 1);

    auto *buttons = new QHBoxLayout;
    m_back = new QPushButton(localized(QStringLiteral("Back")), this);
    m_next = new QPushButton(localized(QStringLiteral("Next")), this);
    m_next->setDefault(true);
    m_spinner = new LMSpinner(this);
    m_spinner->hide();
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_spinner);
    buttons->addWidget(m_next);
    layout->addLayout(buttons);
}

void LMOrderPage::setSpinning(bool spinning)
{
    m_spinner->setVisible(spinning);
    if (spinning)
        m_spinner->startAnimation();
    else
        m_spinner->stopAnimation();
}

QString LMOrderPage::localized(const QString &key)
{
    return LMLocalizedString(key);
}

QLabel *LMOrderPage::plainLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    // Qt's default format guesses, and would render text that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFormLayout *LMOrderPage::addForm()
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_content->addLayout(form);
    return form;
}

QLabel *LMOrderPage::addFieldMessage()
{
    QLabel *message = plainLabel(this);
    message->setWordWrap(true);
    content()->addWidget(message);
    // textEdited and activated report only the user's own changes, so values set by code leave the
    // message standing.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        connect(field, &QLineEdit::textEdited, message, &QLabel::clear);
    for (QComboBox *list : findChildren<QComboBox *>())
        connect(list, &QComboBox::activated, message, &QLabel::clear);
    return message;
}
