#pragma once

#include "chrome/LMGradientButton.h"

// The main three-slice button; lower than its images it uses their small variants.
class LMMainButton : public LMGradientButton
{
    Q_OBJECT
public:
    explicit LMMainButton(QWidget *parent = nullptr);

    QImage leftImage() const override;
    QImage middleImage() const override;
    QImage rightImage() const override;

protected:
    // The normal image unless the button is lower than it (and not of height 0).
    QImage chooseImage(const QString &normal, const QString &small) const;
};

// The left one of a joined pair: its right end is open.
class LMMainLeftButton : public LMMainButton
{
    Q_OBJECT
public:
    using LMMainButton::LMMainButton;
    QImage rightImage() const override;
};

// The right one of a joined pair: its left end is open.
class LMMainRightButton : public LMMainButton
{
    Q_OBJECT
public:
    using LMMainButton::LMMainButton;
    QImage leftImage() const override;
};

// A main button that pops its menu up on press and does not look pressed meanwhile.
class LMMainMenuButton : public LMMainButton
{
    Q_OBJECT
public:
    using LMMainButton::LMMainButton;

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
