#pragma once

#include <QString>
#include <QWidget>

// A pane's header bar: a centred title on the edition's header image.
// Main thread only.
class LMTitleView : public QWidget
{
    Q_OBJECT
public:
    explicit LMTitleView(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The name the main window uses for the pane holding this header.
    virtual QString identifier() const;
    // Where the title is drawn (it is drawn one point lower).
    virtual QRect titleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawHeader(QPainter &painter) const;

private:
    QString m_title;
};
