/*
 * Picks the presenter that runs an alert, either the registered one or the built-in panel, and
 * implements the built-in one as a modal dialog whose clicked button is the result.
 */
#include "helpers/LMAlertPresenter.h"

#include <QApplication>

#include <atomic>

#include "helpers/LMAlertPanel.h"
#include "helpers/LMLog.h"

namespace {
LMAlertPanelPresenter g_panelPresenter;
std::atomic<LMAlertPresenter *> g_sharedPresenter{nullptr};
} // namespace

LMAlertPresenter *LMAlertPresenter::shared()
{
    LMAlertPresenter *presenter = g_sharedPresenter.load();
    return presenter ? presenter : &g_panelPresenter;
}

void LMAlertPresenter::setShared(LMAlertPresenter *presenter)
{
    g_sharedPresenter.store(presenter);
}

LMAlertButton LMAlertPanelPresenter::run(const LMAlert &alert)
{
    // Widgets need a QApplication; without one the alert goes to the log and counts as answered
    // with Default.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        LMLogError("no window system for the alert \"%@\": %@", alert.title, alert.message);
        return LMAlertButton::Default;
    }
    LMAlertPanel panel(alert, QApplication::activeWindow());
    panel.exec();
    return panel.clickedButton();
}
