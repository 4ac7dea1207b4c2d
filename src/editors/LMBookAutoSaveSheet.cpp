/*
 * Builds the autosave question: a bold title, a message naming the interval in minutes, and two
 * buttons aligned to the right. Both buttons come from one helper, which ties each to its tag. A
 * click stores the tag and then emits it, but does not close the dialog. Closing it in another way
 * leaves the stored tag as it was, NoAutosaveTag at first.
 */
#include "editors/LMBookAutoSaveSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "helpers/LMLocalizedString.h"

namespace {

const QString kAutoSaveQuestionTitle = QStringLiteral("autosaveQuestionTitle");
const QString kAutoSaveQuestionMessage = QStringLiteral("autosaveQuestionMessage");
const QString kAutoSaveQuestionUse = QStringLiteral("autosaveQuestionUse");
const QString kAutoSaveQuestionNotNow = QStringLiteral("autosaveQuestionNotNow");
constexpr int kAutoSaveQuestionWidth = 380;

QLabel *autoSaveQuestionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A wrapping label needs a fixed width to settle its height, since the dialog takes its size
    // from the layout.
    label->setFixedWidth(kAutoSaveQuestionWidth);
    return label;
}

} // namespace

LMBookAutoSaveSheet::LMBookAutoSaveSheet(int intervalMinutes, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("autoSaveSheet"));
    setWindowTitle(LMLocalizedString(kAutoSaveQuestionTitle));
    auto *layout = new QVBoxLayout(this);
    QLabel *title = autoSaveQuestionLabel(LMLocalizedString(kAutoSaveQuestionTitle), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(autoSaveQuestionLabel(LMLocalizedPluralString(kAutoSaveQuestionMessage, intervalMinutes), this));
    layout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    layout->addLayout(buttons);
    m_notNowButton = addButton(kAutoSaveQuestionNotNow, NoAutosaveTag);
    m_useButton = addButton(kAutoSaveQuestionUse, UseAutosaveTag);
    buttons->addWidget(m_notNowButton);
    buttons->addWidget(m_useButton);
    // Return answers with this button, and the focus starts on it too.
    m_useButton->setDefault(true);
    m_useButton->setFocus();
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton *LMBookAutoSaveSheet::addButton(const QString &key, int tag)
{
    auto *button = new QPushButton(LMLocalizedString(key), this);
    button->setProperty("tag", tag);
    connect(button, &QPushButton::clicked, this, [this, tag] {
        // Stored before the signal goes out, so a slot that calls clickedTag() already reads the
        // new answer.
        m_clickedTag = tag;
        emit buttonClicked(tag);
    });
    return button;
}
