/*
 * Filters typing in an editable combo box by judging what each edit inserts, not the whole text.
 * The validator compares the new text with the last accepted one, cuts out the inserted part and
 * hands it to shouldChangeTextInRange; an Invalid answer makes the line edit refuse the edit.
 */
#include "chrome/LMLimitingComboBox.h"

#include <QLineEdit>
#include <QValidator>

namespace {
// Finds the one edit that turns the text it last saw into input and judges it.
class WholeNumberValidator : public QValidator
{
public:
    explicit WholeNumberValidator(QLineEdit *edit)
        : QValidator(edit)
        , m_previous(edit->text())
    {
        // Follows text set from code or picked from the list as well, so the next comparison
        // starts from what the field really holds.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_previous = text; });
    }

    State validate(QString &input, int &) const override
    {
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(input.size(), m_previous.size());
        while (prefix < shorter && input.at(prefix) == m_previous.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix, or repeated characters would count twice: "11"
        // to "111" gives prefix 2, suffix 0 and "1" inserted at 2. For "12" to "152" it is prefix
        // 1, suffix 1 and "5" at 1.
        while (suffix < shorter - prefix
               && input.at(input.size() - 1 - suffix) == m_previous.at(m_previous.size() - 1 - suffix))
            ++suffix;
        const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
        return LMLimitingComboBox::shouldChangeTextInRange(int(prefix), inserted) ? Acceptable : Invalid;
    }

private:
    QString m_previous;
};
} // namespace

LMLimitingComboBox::LMLimitingComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setValidator(new WholeNumberValidator(lineEdit()));
}

bool LMLimitingComboBox::shouldChangeTextInRange(int location, const std::optional<QString> &replacement)
{
    // 1. Attributes only.
    if (!replacement)
        return true;
    // 2. White space and control characters alone (a deletion among them) pass.
    const QString &text = *replacement;
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    const qsizetype numberStart = at;
    while (at < text.size() && text.at(at).category() == QChar::Other_Control)
        ++at;
    if (at == text.size())
        return true;
    // 3. Otherwise a whole number must lead.
    at = numberStart;
    qsizetype end = at;
    if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
        ++end;
    const qsizetype digitsStart = end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    // A sign alone is refused, so "-" or "+" cannot be typed ahead of its digits.
    if (end == digitsStart)
        return false;
    bool ok = false;
    const qlonglong number = text.mid(at, end - at).toLongLong(&ok);
    // Digits too many for a 64-bit number fail the conversion and are refused too.
    if (!ok)
        return false;
    // 4. A count starts at 1.
    return location == 0 ? number >= 1 : number >= 0;
}
