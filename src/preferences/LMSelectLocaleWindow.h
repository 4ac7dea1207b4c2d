#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QVBoxLayout;

// The window that asks for the interface language at the first start. It
// borrows the region pane of the Preferences window for the time it is shown
// and has one button that ends its modal run. Main thread only.
class LMSelectLocaleWindow : public QDialog
{
    Q_OBJECT
public:
    explicit LMSelectLocaleWindow(QWidget *parent = nullptr);

    // Puts view at the top of the content, above the window's own controls.
    void insertView(QWidget *view);
    // Gives view back without a parent; the caller puts it where it was.
    void takeView(QWidget *view);
    QPushButton *selectButton() const { return m_selectButton; }

signals:
    void localeSelected();

private:
    QVBoxLayout *m_content = nullptr;
    QPushButton *m_selectButton = nullptr;
};
