#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <QLabel>

// The plain button of the category bar: a push button, a check box or an
// image-only button, with a running number (tag) and an optional label
// shown under it. Main thread only.
class LMButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum ButtonType { MomentaryChange, MomentaryPushIn, CheckBox };

    explicit LMButton(QWidget *parent = nullptr);
    ~LMButton() override;

    void setButtonType(ButtonType type);
    ButtonType buttonType() const { return m_type; }
    void setBordered(bool bordered);
    bool isBordered() const { return m_bordered; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }

    // The label belongs to the button: it goes when the button goes.
    void setLabel(QLabel *label);
    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void drawTexturedBezel(QPainter &painter) const;

private:
    ButtonType m_type = MomentaryPushIn;
    bool m_bordered = true;
    int m_tag = 0;
    QPointer<QLabel> m_label;
};
