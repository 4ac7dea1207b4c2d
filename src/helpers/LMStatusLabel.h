#pragma once

#include <QWidget>

// The text of a status line: one line, right-aligned, cut at its start when
// too long so that its end stays visible. Main thread only.
class LMStatusLabel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int FontPointSize = 10;

    explicit LMStatusLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // The text as it fits into the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
