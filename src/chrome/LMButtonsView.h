#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QVariantList>
#include <QWidget>

class LMButton;
class LMButtonsView;

class LMButtonsViewDelegate
{
public:
    virtual ~LMButtonsViewDelegate() = default;
    // After the buttons were built or re-laid out; oldFrame is the bar's frame before.
    virtual void buttonsViewResizedWithOldFrame(LMButtonsView *, const QRect &) {}
};

// One button per entry of a bound list of button dictionaries, reporting
// clicks as a bound selection: category tabs (mode 1), a row of plain
// buttons (mode 2) or a list of check boxes (mode 0). The bindings read a
// property of any QObject and follow its notify signal. Main thread only.
class LMButtonsView : public QWidget
{
    Q_OBJECT
public:
    enum DisplayMode { CheckBoxList = 0, MainTabs = 1, PlainButtons = 2 };

    static constexpr const char *ButtonsBinding = "buttons";
    static constexpr const char *SelectionIndexesBinding = "selectionIndexes";

    explicit LMButtonsView(QWidget *parent = nullptr);
    ~LMButtonsView() override;

    bool isMain() const { return m_displayMode == MainTabs; }
    void setMain(bool main);
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    bool isVertical() const { return m_displayMode == CheckBoxList; }

    void setDelegate(LMButtonsViewDelegate *delegate) { m_delegate = delegate; }

    // Binds "buttons" (a QVariantList of QVariantMap) or "selectionIndexes"
    // (a QList<int>) to property keyPath of object.
    void bind(const QString &binding, QObject *object, const QByteArray &keyPath);
    void unbind(const QString &binding);

    QVariantList buttons() const;
    QList<int> selectionIndexes() const;
    QVariantList oldButtons() const { return m_oldButtons; }

    // Builds (does not install) one button per dictionary.
    QList<LMButton *> makeViewsFromDicts();
    QList<LMButton *> buttonsViews() const { return m_buttonsViews; }
    void setButtonsViews(const QList<LMButton *> &buttons);

    // The action of every button; the main window also calls it to simulate a click.
    void buttonClicked(LMButton *sender);

    // Whether a resize re-lays the buttons out in one row (a window's choice).
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }
    void resizeSubviewsWithOldSize(const QSize &oldSize);
    // Makes view the next focus stop after the last button.
    void setKeyViewForAfterLast(QWidget *view);

    // "{w, h}" and "{x, y}" texts of the button dictionaries.
    static QSizeF sizeFromString(const QString &text);
    static QPointF pointFromString(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private slots:
    void buttonsDidChange();
    void selectionDidChange();

private:
    struct Binding
    {
        QPointer<QObject> container;
        QByteArray keyPath;
        QMetaObject::Connection connection;
    };

    LMButton *makeMainTab(const QVariantMap &entry, const QPointF &origin, QSizeF *step) const;
    void disconnectBinding(Binding &binding);
    void storeEnabledState(int index, bool on);

    int m_displayMode = PlainButtons;
    LMButtonsViewDelegate *m_delegate = nullptr;
    Binding m_buttons;
    Binding m_selection;
    QVariantList m_oldButtons;
    QList<LMButton *> m_buttonsViews;
    bool m_autoresizesSubviews = false;
    bool m_storingClick = false;
};
