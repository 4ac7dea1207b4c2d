#pragma once

#include <QRectF>
#include <QString>
#include <QVariantMap>

class QPainter;
class QImage;

// One cell of the new-element matrix: its description's title under its
// picture, highlighted when selected. Drawing only. Main thread.
class BRBookElementCell
{
public:
    explicit BRBookElementCell(const QVariantMap &representedObject = {});

    QVariantMap representedObject() const { return m_object; }
    QString title() const;
    // The picture the description names, loaded on first use and kept.
    QImage image() const;
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    QRectF titleAreaForCellFrame(const QRectF &contentFrame, qreal titleHeight) const;
    QRectF drawAreaForCellFrame(const QRectF &contentFrame, qreal titleHeight) const;
    // focused: the matrix has the keyboard in the active window.
    void drawWithFrame(QPainter &painter, const QRectF &frame, bool focused) const;

private:
    QVariantMap m_object;
    bool m_highlighted = false;
};
