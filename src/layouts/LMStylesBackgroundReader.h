#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// The styles drawer's reading of the edition's backgrounds file: the stored
// background paths and, index for index, their thumbnails; the white
// background always first. Main thread only.
class LMStylesBackgroundReader
{
public:
    static inline const QString WhiteBackgroundPath = QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp");

    // Reads the backgrounds file at path (nothing when it does not exist)
    // with the thumbnails of the thumbnail file at thumbnailsPath.
    void read(const QString &path, const QString &thumbnailsPath);

    QStringList paths() const { return m_paths; }
    QList<QImage> images() const { return m_images; }
    // The names the file lists, in order, before paths were made of them.
    QStringList names() const { return m_names; }

private:
    void walk(const class XMLTree &node);
    void addName(const class XMLTree &node);

    QStringList m_names;
    QStringList m_paths;
    QList<QImage> m_images;
};
