#include "designview/BRDDragContents.h"

#include "designview/BRDPasteboard.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMFilePathConverter.h"

#include <QFileInfo>

#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

BRDDragContents::~BRDDragContents()
{
    // The check holds copies only; it is let finish on its own.
    end();
}

bool BRDDragContents::begin(const QMimeData *pasteboard, const QString &type)
{
    end();
    bool tooMany = false;
    QStringList paths = designpasteboard::picturePaths(pasteboard, type, &tooMany).value_or(QStringList());
    if (tooMany)
        return false;
    // Files are judged by their names first, which needs no look at them.
    if (type == designpasteboard::FileNamesType)
        paths.removeIf([](const QString &path) {
            const QString name = QFileInfo(path).fileName();
            return name.startsWith(u'.') || !LMFilePathConverter::isSupportedExtension(QFileInfo(name).suffix());
        });
    m_pasteboard = pasteboard;
    m_type = type;
    m_paths = paths;
    if (!m_paths.isEmpty())
        m_check = QtConcurrent::run(&BRDDragContents::loadablePictures, m_paths);
    return true;
}

void BRDDragContents::end()
{
    m_pasteboard = nullptr;
    m_type.clear();
    m_paths.clear();
    m_check = {};
}

bool BRDDragContents::checkedEmpty() const
{
    return !m_paths.isEmpty() && m_check.isFinished() && m_check.result().isEmpty();
}

QStringList BRDDragContents::checkedPaths()
{
    return m_paths.isEmpty() ? QStringList() : m_check.result();
}

QStringList BRDDragContents::loadablePictures(const QStringList &paths)
{
    QStringList loadable;
    for (const QString &path : paths) {
        // The pool checks a picture as it takes it in, and keeps the answer;
        // its size is read here too, for the frame it will fill.
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : BRImagePool::pool()->addImageAtPath(path);
        if (image && !image->failedToLoad()) {
            image->imageData();
            loadable << path;
        }
    }
    return loadable;
}
