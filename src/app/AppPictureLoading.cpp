/*
 * Drives two single-shot timers: one delays a reload so that later requests replace earlier ones,
 * the other hides the spinner after a quiet spell.
 */
#include "app/AppPictureLoading.h"

#include <QLabel>

AppPictureLoading::AppPictureLoading(Reload reload) : m_reload(std::move(reload))
{
    m_loadTimer.setSingleShot(true);
    QObject::connect(&m_loadTimer, &QTimer::timeout, [this] { m_reload(m_pendingNodes); });
    m_spinnerTimer.setSingleShot(true);
    QObject::connect(&m_spinnerTimer, &QTimer::timeout, [this] { stopSpinner(); });
}

void AppPictureLoading::reload(const QList<LMImageNode::Ptr> &nodes, bool withDelay)
{
    // An immediate reload also cancels a waiting one. Delayed requests at 0 and 100 ms give a
    // single reload at about 350 ms, with the second list.
    m_loadTimer.stop();
    m_pendingNodes = nodes;
    if (!withDelay)
        m_reload(nodes);
    else
        m_loadTimer.start(ReloadDelayMs);
}

void AppPictureLoading::runPendingReload()
{
    // Read before stop(), which makes the timer inactive.
    const bool pending = m_loadTimer.isActive();
    m_loadTimer.stop();
    if (pending)
        m_reload(m_pendingNodes);
}

void AppPictureLoading::keepSpinning()
{
    if (m_spinner && m_spinner->isHidden())
        m_spinner->show();
    // Starting a running timer restarts it: calls at 0 and 150 ms hide the spinner at about 350
    // ms.
    m_spinnerTimer.start(SpinnerStopDelayMs);
}

void AppPictureLoading::stopSpinner()
{
    if (m_spinner)
        m_spinner->hide();
}

bool AppPictureLoading::isSpinnerShown() const
{
    return m_spinner && !m_spinner->isHidden();
}
