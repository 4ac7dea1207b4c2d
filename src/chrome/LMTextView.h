#pragma once

#include <QTextEdit>

// A text view whose insertion point can be switched off (it is off at first).
class LMTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit LMTextView(QWidget *parent = nullptr);

    void setShouldDrawInsertionPoint(bool draw);
    bool shouldDrawInsertionPoint() const { return m_shouldDrawInsertionPoint; }

private:
    bool m_shouldDrawInsertionPoint = false;
};
