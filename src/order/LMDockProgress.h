#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// The order's progress outside its window: on the launcher icon through the
// desktop's launcher-entry signal, and as a percentage in the window title.
// Signals are sent at most ten times a second, the latest state winning;
// without a session bus only the title changes. Main thread only.
class LMDockProgress : public QObject
{
    Q_OBJECT
public:
    explicit LMDockProgress(QObject *parent = nullptr);
    ~LMDockProgress() override;

    // The window whose title shows the percentage; its title without one is kept.
    void setWindow(QWidget *window);
    void setRange(double minimum, double maximum);
    void setValue(double value);
    void setIndeterminate(bool indeterminate);
    void setVisible(bool visible);

    bool isVisible() const { return m_visible; }
    bool isIndeterminate() const { return m_indeterminate; }
    // 0 to 1; 0 while indeterminate.
    double fraction() const;
    // Signals sent so far, for the benchmark.
    int signalsSent() const { return m_sent; }

    static inline const QString ApplicationURI = QStringLiteral("application://lumaro.desktop");

private:
    void changed();
    void send();
    void updateTitle();

    QPointer<QWidget> m_window;
    QString m_title;
    double m_minimum = 0, m_maximum = 100, m_value = 0;
    bool m_indeterminate = false;
    bool m_visible = false;
    bool m_sentVisible = false;
    int m_sent = 0;
    QElapsedTimer m_lastSent;
    QTimer m_pending;
};
