#pragma once

// The fixture photo library with events generated beside its own: an event
// of many pictures, a one-day event or one without a key photo are written
// small at test time instead of being stored. Every generated picture is a
// small JPEG of its own colour, so that a test can tell which one a view shows.

#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QTimeZone>

namespace sourcetests {

struct GeneratedEvent
{
    QString name;
    int pictures = 1;
    QDateTime first;
    // Between two pictures of the event.
    qint64 stepSeconds = 3600;
    // The place of the key photo among the event's pictures; -1 for none.
    int keyPhoto = 0;
};

// The colour generated picture `number` (counted over all generated events) is painted in.
inline QColor generatedPictureColour(int number)
{
    return QColor::fromHsv((number * 47) % 360, 80 + (number * 13) % 170, 120 + (number * 29) % 130);
}

// The number of the generated picture at path, -1 for another file.
inline int generatedPictureNumber(const QString &path)
{
    static const QString prefix = QStringLiteral("GEN_");
    const qsizetype at = path.lastIndexOf(prefix);
    if (at < 0)
        return -1;
    bool ok = false;
    const int number = path.mid(at + prefix.size()).section(u'.', 0, 0).toInt(&ok);
    return ok ? number : -1;
}

// Writes "AlbumData.xml" into library (the fixture's content plus the events)
// and the events' pictures under its "Originals" folder. Event rolls are
// numbered from 100, their pictures' keys from 1000.
inline bool writeLibraryWithEvents(const QString &library, const QList<GeneratedEvent> &events)
{
    const QString folder = library + QStringLiteral("/Originals/Generated");
    if (!QDir().mkpath(folder))
        return false;
    const std::optional<QVariant> fixture =
        PropertyList::fromFile(testsupport::fixturePath(QStringLiteral("sources/iphoto/AlbumData.xml")));
    if (!fixture)
        return false;
    QVariantMap plist = fixture->toMap();
    QVariantList rolls = plist.value(QStringLiteral("List of Rolls")).toList();
    QVariantMap pictures = plist.value(QStringLiteral("Master Image List")).toMap();
    const QDateTime epoch(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    int number = 0;
    for (qsizetype e = 0; e < events.size(); ++e) {
        const GeneratedEvent &event = events[e];
        QVariantList keys;
        for (int i = 0; i < event.pictures; ++i, ++number) {
            const QString key = QString::number(1000 + number);
            const QString path = folder + QStringLiteral("/GEN_%1.jpg").arg(number);
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(generatedPictureColour(number));
            if (!image.save(path, "JPG", 95))
                return false;
            const QDateTime date = event.first.addSecs(i * event.stepSeconds);
            pictures.insert(key, QVariantMap{{QStringLiteral("MediaType"), QStringLiteral("Image")},
                                             {QStringLiteral("Caption"), QStringLiteral("%1 %2").arg(event.name).arg(i + 1)},
                                             {QStringLiteral("Comment"), QString()},
                                             {QStringLiteral("Keywords"), QVariantList{QStringLiteral("1")}},
                                             {QStringLiteral("DateAsTimerInterval"), double(epoch.secsTo(date))},
                                             {QStringLiteral("ImagePath"), path},
                                             {QStringLiteral("ThumbPath"), path}});
            keys << key;
        }
        QVariantMap roll{{QStringLiteral("RollID"), qlonglong(100 + e)},
                         {QStringLiteral("RollName"), event.name},
                         {QStringLiteral("PhotoCount"), qlonglong(event.pictures)},
                         {QStringLiteral("KeyList"), keys}};
        if (event.keyPhoto >= 0 && event.keyPhoto < keys.size())
            roll.insert(QStringLiteral("KeyPhotoKey"), keys.at(event.keyPhoto));
        rolls << roll;
    }
    plist.insert(QStringLiteral("List of Rolls"), rolls);
    plist.insert(QStringLiteral("Master Image List"), pictures);
    return PropertyList::writeXmlFile(plist, library + QStringLiteral("/AlbumData.xml"));
}

} // namespace sourcetests
