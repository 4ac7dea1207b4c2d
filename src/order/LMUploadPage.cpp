/*
 * Shows a running order: the icon and the current picture in a row, then the progress bar with a
 * line of figures and a status text. The page only displays; progress, figures and status are set
 * from outside through the accessors. It uses the wizard page's own buttons, with back turned into
 * Abort and next hidden.
 */
#include "order/LMUploadPage.h"

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>

namespace {

constexpr int kUploadPreviewSide = 220;

} // namespace

LMUploadPage::LMUploadPage(QWidget *parent) : LMOrderPage(QStringLiteral("Sending your order"), QString(), parent)
{
    auto *row = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("uploadPreview"));
    // The fixed size keeps the layout still while pictures of different shapes follow each other.
    m_image->setFixedSize(kUploadPreviewSide, kUploadPreviewSide);
    m_image->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    row->addStretch(1);
    row->addWidget(m_image);
    row->addStretch(1);
    content()->addLayout(row, 1);

    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_figures = plainLabel(this);
    m_figures->setObjectName(QStringLiteral("uploadFigures"));
    m_info = plainLabel(this);
    m_info->setObjectName(QStringLiteral("uploadInfo"));
    m_info->setWordWrap(true);
    content()->addWidget(m_progress);
    content()->addWidget(m_figures);
    content()->addWidget(m_info);

    backButton()->setText(localized(QStringLiteral("Abort")));
    nextButton()->hide();
}

// A path that cannot be loaded gives a null pixmap, which clears the icon.
void LMUploadPage::setIconPath(const QString &path)
{
    const QPixmap pixmap(path);
    m_icon->setPixmap(pixmap.isNull() ? QPixmap()
                                      : pixmap.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The longer side becomes 220: 4000 x 3000 is shown as 220 x 165, and a small 100 x 50 picture is
// enlarged to 220 x 110.
void LMUploadPage::setPreview(const QImage &image)
{
    m_image->setPixmap(QPixmap::fromImage(
        image.scaled(kUploadPreviewSide, kUploadPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void LMUploadPage::clearPreview()
{
    m_image->clear();
}
