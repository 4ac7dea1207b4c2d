/*
 * Shows a placeholder pane with a camera button and feeds captured pictures back into it. The
 * button opens the capture sheet with this object as its delegate; the shots return through
 * addCapturedImages(), which checks them against the image pool and passes the good ones on to be
 * collected and counted in the pane's text.
 */
#include "app/PlaceholderPrintsDisplay.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "capture/LMCaptureWindowController.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"

PlaceholderPrintsDisplay::PlaceholderPrintsDisplay(const QString &title, const QString &text) : m_list(title, text) {}

PlaceholderPrintsDisplay::~PlaceholderPrintsDisplay() = default;

QWidget *PlaceholderPrintsDisplay::view()
{
    QWidget *pane = m_list.view();
    // The button is a child of the pane and held by a QPointer: if the pane is deleted and m_list
    // makes a new one, button and layout are built again for it.
    if (!m_cameraButton) {
        m_cameraButton = new QPushButton(LMLocalizedString(QStringLiteral("ISCTakePictures")), pane);
        m_cameraButton->setObjectName(QStringLiteral("mISightButton"));
        auto *layout = new QVBoxLayout(pane);
        layout->setContentsMargins(40, 40, 40, 40);
        layout->addStretch(1);
        layout->addWidget(m_cameraButton, 0, Qt::AlignHCenter);
        QObject::connect(m_cameraButton, &QPushButton::clicked, pane, [this] { showISightGrabber(); });
    }
    return pane;
}

void PlaceholderPrintsDisplay::showISightGrabber()
{
    LMCaptureWindowController::runModalSheetForWindow(view()->window(), this);
}

void PlaceholderPrintsDisplay::addCapturedImages(const QVariantList &records)
{
    QVariantList collected;
    for (const QVariant &record : records) {
        const QVariantMap attributes = record.toMap();
        const std::shared_ptr<BRImage> image =
            BRImagePool::pool()->imageForPath(attributes.value(QStringLiteral("ImagePath")).toString());
        if (!image) {
            LMLogWarn("could not get captured image with attributes %@ from pool", attributes);
            continue;
        }
        image->setAttributes(attributes);
        collected << attributes;
    }
    // When no picture came from the pool, the pane keeps its text.
    if (!collected.isEmpty())
        addImagesWithAttributesToSelectedProduct(collected);
}

void PlaceholderPrintsDisplay::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    // The count covers the whole run, not the last batch: 3 shots and then 2 more make the text
    // say 5.
    m_addedImages += images;
    m_list.addImagesWithAttributesToSelectedProduct(images);
    if (auto *pane = qobject_cast<PlaceholderPane *>(m_list.view()))
        pane->setText(LMLocalizedPluralString(QStringLiteral("%d pictures will be laid on the selected print format."),
                                              m_addedImages.size()));
}
