#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPointer>

#include "chrome/LMGradientButtonCell.h"

#include <QMenu>

// A button drawn in three slices from the edition's images; each kind
// names its own images. Main thread only.
class LMGradientButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit LMGradientButton(QWidget *parent = nullptr);

    virtual QImage leftImage() const;
    virtual QImage middleImage() const;
    virtual QImage rightImage() const;

    // Gives the cell this kind's images for the current height.
    void initCustomCell();
    LMGradientButtonCell &cell() { return m_cell; }
    const LMGradientButtonCell &cell() const { return m_cell; }

    // A menu shown on press (kinds with a menu only); not owned.
    void setMenu(QMenu *menu) { m_menu = menu; }
    QMenu *menu() const { return m_menu; }
    // Whether the bezel shows the pressed state now.
    bool looksPressed() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LMGradientButtonCell m_cell;
    QPointer<QMenu> m_menu;
};
