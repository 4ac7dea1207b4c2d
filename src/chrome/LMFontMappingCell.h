#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class LMFontSheetController;
class LMPopUpButton;

// One row of the font mapping sheet: the missing font's name, the words
// "replace with" and a pop-up of the edition's photo book fonts.
// Main thread only.
class LMFontMappingCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *ReplaceWithKey = "fontReplaceWith";
    static constexpr int PopUpWidth = 200;
    static constexpr int PopUpHeight = 24;

    explicit LMFontMappingCell(QWidget *parent = nullptr);

    // The controller that lists the fonts (not owned); fills the pop-up and
    // reports its choices there.
    void setController(LMFontSheetController *controller);
    LMFontSheetController *controller() const { return m_controller; }
    void setName(const QString &name);
    QString name() const { return m_name; }
    LMPopUpButton *popupButton() const { return m_popup; }
    // A string becomes the name; other values are ignored.
    void setObjectValue(const QVariant &value);

    QRect popupFrame() const;
    QRect nameRect() const;
    QRect labelRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fillMenu();

    QPointer<LMFontSheetController> m_controller;
    QString m_name;
    LMPopUpButton *m_popup;
};
