#pragma once

#include <QMainWindow>

class AppController;

// The main window: asks its controller before it closes. Main thread only.
class LMMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit LMMainWindow(AppController *controller);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AppController *m_controller; // not owned; outlives the window
};
