#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;
class LMSpinner;
class LMStatusLabel;

// Shows that a long action runs: a short localized text and a spinner at the
// right end of a window's status view. Main thread only.
class LMStatusViewController : public QObject
{
    Q_OBJECT
public:
    static constexpr int ClearDelayMilliseconds = 500;
    static constexpr int SpinnerStripWidth = 36;

    static LMStatusViewController *sharedController();

    // The view used from now on; not owned (it belongs to its window).
    void setStatusView(QWidget *view);
    QWidget *statusView() const { return m_statusView; }
    // Looks the key up; an empty key clears the text.
    void setStatusString(const QString &key);
    QString statusString() const { return m_statusString; }

    // Sets the view when one is given, sets the text and starts the spinner.
    void startLongRunAction(const QString &key, QWidget *view = nullptr);
    // Clears text and spinner half a second later, unless an action starts before.
    void stopLongRunAction();
    void clearSpinner();
    void startSpinner();
    void stopSpinner();

    // The spinner while it is shown, else null; the text widget while a text shows.
    LMSpinner *spinner() const;
    LMStatusLabel *statusLabel() const;
    bool isClearPending() const { return m_clearTimer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LMStatusViewController();
    void layoutInView();
    void showText();
    void removeText();

    QPointer<QWidget> m_statusView;
    QString m_statusString;
    QPointer<LMSpinner> m_spinner;
    QPointer<LMStatusLabel> m_label;
    QTimer m_clearTimer;
};
