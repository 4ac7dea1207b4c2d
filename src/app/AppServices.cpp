#include "app/AppServices.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include "helpers/LMLocalizedString.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageUseTracker.h"

QString AppServices::writePriceListHTML(const BRProductPtr &root)
{
    Q_UNUSED(root);
    return {};
}

void AppServices::setUseCountFilters(const QStringList &categoryNames)
{
    LMImageUseTracker::sharedTracker()->setFilters(categoryNames);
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
    QStringList patterns;
    for (const QString &type : types)
        patterns << QStringLiteral("*.") + type;
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(patterns.join(QLatin1Char(' ')));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> AppServices::runSavePanel(QWidget *parent, const QString &title, const QString &type,
                                                 int *formatTag)
{
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("*.") + type);
    dialog.setDefaultSuffix(type);
    QComboBox *format = nullptr;
    if (formatTag) {
        // The format choice sits below the file list, as the photo book panel's accessory.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            format = new QComboBox(&dialog);
            format->addItem(LMLocalizedString(QStringLiteral("Photobook package")), 0);
            format->addItem(LMLocalizedString(QStringLiteral("Photobook file with picture folder")), 1);
            format->setCurrentIndex(*formatTag == 1 ? 1 : 0);
            const int row = grid->rowCount();
            grid->addWidget(new QLabel(LMLocalizedString(QStringLiteral("Format:")), &dialog), row, 0);
            grid->addWidget(format, row, 1);
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (formatTag && format)
        *formatTag = format->currentData().toInt();
    return dialog.selectedFiles().first();
}
