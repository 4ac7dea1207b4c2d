#pragma once

// The demo edition's main window with the second product editor, for the
// end-to-end test and the screenshots: save panels answered by script,
// pictures written for the browser, products found by ID path.
#include <QCryptographicHash>
#include <QPainter>

#include "app/AppController.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/LMProductEditor.h"

#include "DemoLabWindow.h"

namespace producteditor2demo {


class ScriptedPanels : public QuietServices
{
public:
    std::optional<QString> runSavePanel(QWidget *, const QString &, const QString &, int *format) override
    {
        if (format)
            *format = 0;
        ++saves;
        return savePath;
    }
    QString savePath;
    int saves = 0;
};

inline QStringList writePictures(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QImage image(i % 2 ? QSize(480, 320) : QSize(320, 480), QImage::Format_RGB32);
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor::fromHsv((i * 53) % 360, 150, 220));
        painter.setBrush(QColor::fromHsv((i * 97) % 360, 220, 120));
        painter.drawEllipse(image.rect().center(), image.width() / 4, image.height() / 5);
        painter.end();
        const QString path = QStringLiteral("%1/trip-%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
        if (image.save(path, "JPEG", 88))
            paths << path;
    }
    return paths;
}

// The pictures the customer placed in the book, by content: a saved package keeps copies.
inline QMultiMap<QByteArray, int> pictureContents(const BRBook &book)
{
    QMultiMap<QByteArray, int> contents;
    const QList<BRDPageElementPtr> pages = book.pages();
    for (int page = 0; page < pages.size(); ++page)
        for (const BRDPhotoElementPtr &photo : pages.at(page)->allPhotoElements()) {
            if (photo->isBackgroundImage() || photo->imagePath().isEmpty() || photo->imagePath().startsWith(QLatin1String("{Data")))
                continue;
            QFile file(photo->imagePath());
            if (file.open(QIODevice::ReadOnly))
                contents.insert(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256), page);
        }
    return contents;
}

inline int placedPictures(const BRDElementPtr &page)
{
    int placed = 0;
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
        placed += !photo->imagePath().isEmpty() && !photo->imagePath().startsWith(QLatin1String("{Data"));
    return placed;
}


// The window started in the language with scripted panels and the book manager serving book files.
inline ScriptedPanels *start(DemoLabWindow &window, const QString &language)
{
    auto panels = std::make_unique<ScriptedPanels>();
    ScriptedPanels *scripted = panels.get();
    window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"), std::move(panels));
    BRBookFileService::setShared(BRBookManager::defaultManager());
    window.controller->applicationDidFinishLaunching();
    return scripted;
}

inline BRProductPtr product(const QString &path)
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
}

// Opens the product in the editor and waits for its editing views.
inline bool open(DemoLabWindow &window, const BRProductPtr &product)
{
    if (window.controller->showEditorForProduct(product))
        return false;
    LMProductEditor *editor = window.controller->productEditor();
    return QTest::qWaitFor([editor] { return !editor->isLoading(); }, 30000);
}

} // namespace producteditor2demo
