#pragma once

#include <QImage>
#include <QWidget>

// A bar or panel painted from an edition image stretched over its height.
// The kinds differ only in their image.
class LMGradientView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SmallBarHeight = 30;

    explicit LMGradientView(QWidget *parent = nullptr);

    // "ui_toolbar_subsmall" up to SmallBarHeight high, else "ui_toolbar_sub".
    virtual QString backgroundImageName() const;
    QImage backgroundImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The dark main toolbar bar.
class LMDarkGradientView : public LMGradientView
{
    Q_OBJECT
public:
    using LMGradientView::LMGradientView;
    QString backgroundImageName() const override;
};

// The panel of a side drawer.
class LMDrawerGradientView : public LMGradientView
{
    Q_OBJECT
public:
    using LMGradientView::LMGradientView;
    QString backgroundImageName() const override;
};
