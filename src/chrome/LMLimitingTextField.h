#pragma once

#include <QLineEdit>

#include <optional>

class LMLimitingTextField;

// Receives the up and down keys of a limiting text field.
class LMLimitingTextFieldDelegate
{
public:
    virtual ~LMLimitingTextFieldDelegate() = default;
    // Answer true when the key was handled.
    virtual bool moveUp(LMLimitingTextField *) { return false; }
    virtual bool moveDown(LMLimitingTextField *) { return false; }
};

// A text field that refuses every edit that would make its text longer than
// maxLength (rather than cutting it), and hands the up and down keys to its
// delegate. Main thread only.
class LMLimitingTextField : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int NotFound = -1;

    explicit LMLimitingTextField(QWidget *parent = nullptr);

    // Our own limit: QLineEdit's would cut a paste short instead of refusing it.
    // A negative limit (a label's "no limit") lets every edit through.
    static constexpr int NoLimit = -1;
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int length) { m_maxLength = length; }
    // Whether a text of this length stays within the limit.
    bool fitsLimit(qsizetype length) const { return m_maxLength < 0 || length <= m_maxLength; }
    void setFieldDelegate(LMLimitingTextFieldDelegate *delegate) { m_delegate = delegate; }

    // Whether replacing (location, length) of the current text by replacement
    // is allowed; no replacement is an attribute change, location NotFound is refused.
    bool shouldChangeTextInRange(int location, int length, const std::optional<QString> &replacement) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_maxLength = 32767;
    LMLimitingTextFieldDelegate *m_delegate = nullptr;
};
