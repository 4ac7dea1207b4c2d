// The bars of the upload: the page's and the launcher's move alike.
#include "order/LMOrderUpload.h"

#include <QProgressBar>
#include <QTimer>

#include <cmath>

#include "order/LMDockProgress.h"
#include "order/LMUploadPage.h"

namespace {

// Seconds between two moves of the bars during a transfer. The transport
// reports every few kilobytes, and a bar drawn anew for each visible step
// took more of the processor than the screen can show: on a fast line the
// drawing competed with the transfer itself.
constexpr double kBarsInterval = 0.05;

} // namespace

void LMOrderUpload::barsIndeterminate(bool on)
{
    m_barsCatchUp->stop();
    QProgressBar *bar = m_uploadPage->progress();
    if (on)
        bar->setRange(0, 0);
    else
        bar->setRange(0, int(m_barMaximum * m_barScale));
    m_dock->setIndeterminate(on);
}

void LMOrderUpload::barsRange(double maximum)
{
    m_barsCatchUp->stop();
    // The burn counts 0 to 1; the bar counts in thousandths then.
    m_barScale = maximum < 10 ? 1000 : 1;
    m_barMaximum = maximum;
    m_uploadPage->progress()->setRange(0, int(maximum * m_barScale));
    m_dock->setRange(0, maximum);
}

void LMOrderUpload::barsValue(double value)
{
    m_barsCatchUp->stop();
    m_uploadPage->progress()->setValue(int(value * m_barScale));
    m_dock->setValue(value);
}

void LMOrderUpload::barsProgress(double value, double now)
{
    // The end is shown at once; so is a clock that went back.
    if (value >= m_barMaximum || now < m_barsShownAt || now - m_barsShownAt >= kBarsInterval) {
        m_barsShownAt = now;
        barsValue(value);
        return;
    }
    m_barsPending = value;
    if (!m_barsCatchUp->isActive())
        m_barsCatchUp->start(int(std::ceil((kBarsInterval - (now - m_barsShownAt)) * 1000)));
}

void LMOrderUpload::barsVisible(bool visible)
{
    m_barsCatchUp->stop();
    m_uploadPage->progress()->setVisible(visible);
    m_dock->setVisible(visible);
}
