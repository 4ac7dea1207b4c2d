#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// The title band at the top of an index page: the title on white, one line
// centred in the band, truncated in its middle when it is too long.
class LMIndexTitleView : public QWidget
{
    Q_OBJECT
public:
    explicit LMIndexTitleView(QWidget *parent = nullptr) : QWidget(parent) {}

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // The one line the band shows of the title: truncated in the middle to the width.
    static QString titleLine(const QString &title, const QRectF &bounds);
    // The band's drawing, also for a page drawn off screen.
    static void drawTitle(QPainter &painter, const QRectF &bounds, const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
