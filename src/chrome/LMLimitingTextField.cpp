/*
 * Keeps a text field within its length limit and lets a delegate take the up and down keys. The
 * validator and shouldChangeTextInRange both ask fitsLimit, which reads the limit at each check,
 * so a new limit holds from the next edit on.
 */
#include "chrome/LMLimitingTextField.h"

#include <QKeyEvent>
#include <QValidator>

namespace {
// Judges each edit by the length it leaves, which is what the limit is about.
class LengthValidator : public QValidator
{
public:
    explicit LengthValidator(LMLimitingTextField *field)
        : QValidator(field)
        , m_field(field)
    {
    }

    State validate(QString &input, int &) const override
    {
        return m_field->fitsLimit(input.size()) ? Acceptable : Invalid;
    }

private:
    LMLimitingTextField *m_field;
};
} // namespace

LMLimitingTextField::LMLimitingTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setValidator(new LengthValidator(this));
}

// With 10 characters, replacing 3 by 5 leaves 10 + 5 - 3 = 12, which passes a limit of 12 but not
// one of 11.
bool LMLimitingTextField::shouldChangeTextInRange(int location, int length,
                                                  const std::optional<QString> &replacement) const
{
    // 1. Attributes only.
    if (!replacement)
        return true;
    // 2. Nowhere.
    if (location == NotFound)
        return false;
    // 3. The length after the change.
    return fitsLimit(text().size() + replacement->size() - length);
}

void LMLimitingTextField::keyPressEvent(QKeyEvent *event)
{
    // A delegate that answers false leaves the key to QLineEdit.
    if (m_delegate && event->key() == Qt::Key_Up && m_delegate->moveUp(this))
        return;
    if (m_delegate && event->key() == Qt::Key_Down && m_delegate->moveDown(this))
        return;
    QLineEdit::keyPressEvent(event);
}
