#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <QMenu>

// A borderless bar button that pops its menu up on press, with a light
// separator line along its right edge. Main thread only.
class LMMenuButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LMMenuButton(QWidget *parent = nullptr);

    // Not owned.
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QMenu> m_menu;
};
