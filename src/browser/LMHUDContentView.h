#pragma once

#include <QImage>
#include <QWidget>

// The panel's window: borderless, translucent, above its parent window; it
// is dragged by its background, closes with Esc and shows and hides at once.
class LMInfoWindow : public QWidget
{
    Q_OBJECT

public:
    explicit LMInfoWindow(QWidget *parent = nullptr);
    // Keeps the top edge where it is.
    void setContentHeight(int height);

signals:
    void shown();
    void hidden();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// The panel's dark rounded body with a title bar (the top 20 points)
// holding the title and a close button. A press on the close button closes
// only when released on it; a press elsewhere drags the window.
class LMHUDContentView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int TitleBarHeight = 20;

    explicit LMHUDContentView(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QRect titleRect() const;
    QRect contentRect() const;
    QRect closeButtonRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_title;
    QImage m_closeButtonImage;
    bool m_closeClicked = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
