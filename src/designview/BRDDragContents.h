#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

class QMimeData;

// What a drag under way carries, read once as it enters the view: a long
// file list would otherwise be fetched and parsed again on every move of the
// pointer. Its pictures' files are checked on a worker, so that neither
// entering nor moving waits for the file system. Main thread.
class BRDDragContents
{
public:
    ~BRDDragContents();

    // Takes the type and, for pictures, their list from the pasteboard and
    // starts checking them. False when the list is longer than allowed.
    bool begin(const QMimeData *pasteboard, const QString &type);
    void end();
    // Whether this drag's contents were read from the pasteboard.
    bool holds(const QMimeData *pasteboard) const { return pasteboard && pasteboard == m_pasteboard; }
    const QString &type() const { return m_type; }
    // The pictures as the drag lists them (of a file list, the files named
    // as pictures are); empty for other types.
    const QStringList &paths() const { return m_paths; }
    // Whether the check has ended and kept no picture.
    bool checkedEmpty() const;
    // The pictures that passed the check, in order. A drop that comes before
    // the check has ended waits for it: it has a bounded list to go through.
    QStringList checkedPaths();
    // The check under way, to go on from without waiting for it.
    QFuture<QStringList> check() const { return m_check; }

    // The pictures of the list the image pool can load (their files are
    // looked at, and their sizes read): the check of a drag's pictures and
    // of a pasted list. Any thread.
    static QStringList loadablePictures(const QStringList &paths);

private:
    // Compared, never read: the drag's pasteboard lives as long as the drag.
    const QMimeData *m_pasteboard = nullptr;
    QString m_type;
    QStringList m_paths;
    QFuture<QStringList> m_check;
};
