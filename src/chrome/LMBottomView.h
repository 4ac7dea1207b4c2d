#pragma once

#include <QWidget>

// The bar along a window's bottom edge, painted from the edition's "ui_bottom".
class LMBottomView : public QWidget
{
    Q_OBJECT
public:
    explicit LMBottomView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
