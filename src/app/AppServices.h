#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include "model/product/BRProduct.h"

class Error;
class QDialog;
class QObject;
class QWidget;

// The services of later subsystems that the main window calls around its
// screens (software update, book preview, photo information panel, binding
// images, price list writer) and the desktop's (web browser, file panels).
// The defaults stand in until those subsystems register theirs; tests
// script them. Main thread only.
class AppServices
{
public:
    virtual ~AppServices() = default;

    // Software update.
    virtual void performAutoCheck() {}
    virtual bool hasCriticalUpdateRunning() const { return false; }
    // The "Check for Updates..." command; sender is its menu item.
    virtual void checkForUpdates(QObject *) {}

    // Closing the main window.
    virtual void showPhotoInfoPanel() {}
    virtual void closePhotoInfoPanel() {}
    // Leave and release the shared full-screen book preview, when there is one.
    virtual void exitBookPreview();
    virtual void releaseSharedBookPreview();
    virtual void flushBindingImageCache() {}

    // Writes the price list of the catalogue; answers the HTML file's path,
    // empty when it could not be written (error then says which file and why).
    virtual QString writePriceListHTML(const BRProductPtr &root, Error *error);
    // Whether there is a price list page to write; without it the price list
    // stays shut.
    virtual bool canWritePriceList() const { return true; }
    // Restricts the picture use counts to these categories.
    virtual void setUseCountFilters(const QStringList &categoryNames);
    virtual void clearPreviewQueue();

    virtual void openUrl(const QUrl &url);
    // Runs the agreement window modally; whether the customer accepted.
    virtual bool runAgreement(QDialog *window);
    // Modal panels; none when the user cancelled.
    virtual std::optional<QString> runOpenPanel(QWidget *parent, const QString &title, const QStringList &types);
    // formatTag: in the current format (0 package, 1 older file form), out the chosen one; null: no format choice.
    virtual std::optional<QString> runSavePanel(QWidget *parent, const QString &title, const QString &type,
                                                int *formatTag);
    // Where the next save panel starts: a file path whose folder it shows
    // and whose name it proposes; empty: the panel's own choice.
    void setSavePanelStart(const QString &path) { m_savePanelStart = path; }
    QString savePanelStart() const { return m_savePanelStart; }

private:
    QString m_savePanelStart;
};
