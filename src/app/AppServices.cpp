/*
 * Provides the default behaviour of the application's services, mostly by passing calls to shared
 * objects or to the desktop. The file panels are modal and return the chosen path, or nullopt when
 * the user cancels or no path results. The save panel also uses the start path stored by
 * setSavePanelStart(), which stays in force for later panels until it is changed.
 */
#include "app/AppServices.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include "app/LMDocumentPanel.h"
#include "editors/BRBookPreview.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageUseTracker.h"
#include "order/LMInfoWriter.h"

QString AppServices::writePriceListHTML(const BRProductPtr &root, Error *error)
{
    return LMInfoWriter::sharedWriter()->writeHTMLWithRoot(root, error);
}

void AppServices::setUseCountFilters(const QStringList &categoryNames)
{
    LMImageUseTracker::sharedTracker()->setFilters(categoryNames);
}

void AppServices::exitBookPreview()
{
    // Asked first so that preview() is called only when a shared preview exists.
    if (BRBookPreview::hasSharedPreview())
        BRBookPreview::preview()->exitPreview();
}

void AppServices::releaseSharedBookPreview()
{
    BRBookPreview::releaseSharedPreview();
}

void AppServices::clearPreviewQueue()
{
    BRImageLoadingSystem::sharedLoadingSystem()->clearQueue();
}

void AppServices::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

bool AppServices::runAgreement(QDialog *window)
{
    return window->exec() == QDialog::Accepted;
}

std::optional<QString> AppServices::runOpenPanel(QWidget *parent, const QString &title, const QStringList &types)
{
    LMDocumentPanel panel(parent, title, types, LMDocumentPanel::Open);
    if (panel.exec() != QDialog::Accepted || panel.chosenPath().isEmpty())
        return std::nullopt;
    return panel.chosenPath();
}

std::optional<QString> AppServices::runSavePanel(QWidget *parent, const QString &title, const QString &type,
                                                 int *formatTag)
{
    LMDocumentPanel dialog(parent, title, {type}, LMDocumentPanel::Save);
    if (!m_savePanelStart.isEmpty()) {
        // The path is split in two: /a/b/book.x opens folder /a/b and proposes the name book.x.
        const QFileInfo start(m_savePanelStart);
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    }
    QComboBox *format = nullptr;
    if (formatTag) {
        // The format choice sits below the file list, as the photo book panel's accessory.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            format = new QComboBox(&dialog);
            format->addItem(LMLocalizedString(QStringLiteral("Photobook package")), 0);
            format->addItem(LMLocalizedString(QStringLiteral("Photobook file with picture folder")), 1);
            // Any tag other than 1 preselects the package entry.
            format->setCurrentIndex(*formatTag == 1 ? 1 : 0);
            // Read once, before anything is added: adding the label raises rowCount(), and a
            // second reading would put the box one row below its label.
            const int row = grid->rowCount();
            grid->addWidget(new QLabel(LMLocalizedString(QStringLiteral("Format:")), &dialog), row, 0);
            grid->addWidget(format, row, 1);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().isEmpty())
        return std::nullopt;
    // Reached only after acceptance, so cancelling leaves the caller's tag as it was. The value is
    // the item's data, 0 or 1, not its text.
    if (formatTag && format)
        *formatTag = format->currentData().toInt();
    return dialog.chosenPath();
}
