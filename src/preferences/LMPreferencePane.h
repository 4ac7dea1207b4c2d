#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <initializer_list>

class QCheckBox;
class QLabel;

// One pane of the Preferences window. Its check boxes are bound to settings:
// a click stores the setting, refresh() shows what is stored. Main thread.
class LMPreferencePane : public QWidget
{
    Q_OBJECT
public:
    explicit LMPreferencePane(QWidget *parent = nullptr);

    // Shows the stored values again (the keyring or a sheet changed them).
    virtual void refresh();

    // A boolean setting, stored as a boolean or as its text.
    static bool settingBool(const QString &key);

protected:
    void bindCheckBox(QCheckBox *box, const QString &key);
    QLabel *note(const QString &text);
    // Lays the pane out as one row of controls at its top.
    void layOutRow(std::initializer_list<QWidget *> controls);

private:
    QList<QPair<QPointer<QCheckBox>, QString>> m_boundBoxes;
};
