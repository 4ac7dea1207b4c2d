/*
 * Shows an events container in an LMImageDisplay and checks that each event inside it is answered
 * as one cell, while the pictures stay available for counting and searching. showOverview() builds
 * the nodes, registers the provider, selects the container and prepares the pictures; the tests
 * then ask the display for its answers. An event's answer is a picture's record with a name, an
 * end date and a count text added, so the tests also look into the shared sort controller for
 * records that were changed by it. A search text switches the cells from events to single
 * pictures.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/BRImageViewGroup.h"
#include "browser/LMImageSortController.h"
#include "core/LMLocale.h"
#include "support/TestSupport.h"

#include <QLineEdit>

using namespace sourcetests;

// The source browser's answers for the events overview: event records made
// from the pictures of each event, without touching the pictures' own records.
class tst_LMImageDisplayEvents : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    std::unique_ptr<FakeProviderA> m_a;
    FakeHost m_host;
    std::unique_ptr<LMImageDisplay> m_display;

    // For "trip", 3 and 1 March this gives /trip/0.jpg to /trip/2.jpg, captioned "trip 0" to "trip
    // 2" and dated 1 to 3 March. The "own" keywords let a test tell a picture's keywords from an
    // event's count text.
    static QVariantList pictures(const QString &folder, int count, const QDate &first)
    {
        QVariantList list;
        for (int i = 0; i < count; ++i)
            list << QVariantMap{{LMImageRecordImagePathKey, QStringLiteral("/%1/%2.jpg").arg(folder).arg(i)},
                                {LMImageRecordCaptionKey, QStringLiteral("%1 %2").arg(folder).arg(i)},
                                {LMImageRecordDateKey, first.addDays(i)},
                                {LMImageRecordKeywordsKey, QStringList{QStringLiteral("own %1").arg(i)}}};
        return list;
    }

    // An events container holding "Trip" (3 pictures over 3 days) and "Day" (1).
    void showOverview()
    {
        const auto container = m_a->node(QStringLiteral("Events"));
        const auto trip = m_a->node(QStringLiteral("Trip"));
        const auto day = m_a->node(QStringLiteral("Day"));
        // The events carry this mark themselves; the container does not.
        trip->setAttribute(true, LMNodeIsIPhotoEventKey);
        day->setAttribute(true, LMNodeIsIPhotoEventKey);
        trip->setRecords(pictures(QStringLiteral("trip"), 3, QDate(2026, 3, 1)));
        day->setRecords(pictures(QStringLiteral("day"), 1, QDate(2026, 4, 1)));
        container->addChild(trip);
        container->addChild(day);
        m_a->setNodes({container});
        useProviders({{QStringLiteral("FakeA"), m_a.get()}});
        m_display = std::make_unique<LMImageDisplay>(&m_host);
        m_display->awakeFromNib();
        // Set before the selection changes, so that the host already reports the overview when the
        // display reacts.
        m_host.events = true;
        const QModelIndex index = m_display->outlineModel()->indexForNode(container.get());
        // Only the container is selected; its two children supply the groups.
        m_display->outlineView()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        m_display->prepareImagesForView(nullptr);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        m_a = std::make_unique<FakeProviderA>();
        m_host = FakeHost();
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    }
    // The display goes before its provider class is unregistered and before the home directory is
    // removed.
    void cleanup()
    {
        m_display.reset();
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeA"));
        m_home.reset();
    }

    void eventAnswers_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("modifier");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QDate>("date2");

        // The third of three consecutive days starting on 1 March.
        const QDate tripEnd(2026, 3, 3);
        // The modifier -666 asks for the event's key picture; other values name a picture by its
        // position.
        QTest::newRow("key picture") << 0 << -666 << "/trip/0.jpg" << "Trip" << "3 pictures" << tripEnd;
        QTest::newRow("first") << 0 << 0 << "/trip/0.jpg" << "Trip" << "3 pictures" << tripEnd;
        QTest::newRow("last") << 0 << 2 << "/trip/2.jpg" << "Trip" << "3 pictures" << tripEnd;
        // Positions wrap around the event's own count: 4 in an event of 3 pictures gives 1.
        QTest::newRow("wraps past the end") << 0 << 4 << "/trip/1.jpg" << "Trip" << "3 pictures" << tripEnd;
        QTest::newRow("wraps below zero") << 0 << -1 << "/trip/2.jpg" << "Trip" << "3 pictures" << tripEnd;
        // -7 plus three times 3 is 2. A plain C++ remainder would give -1 here, which is no valid
        // position.
        QTest::newRow("far below zero") << 0 << -7 << "/trip/2.jpg" << "Trip" << "3 pictures" << tripEnd;
        // An event of one day ends on the day it starts, so Date2 is set there too.
        QTest::newRow("one-day event") << 1 << -666 << "/day/0.jpg" << "Day" << "1 picture" << QDate(2026, 4, 1);
        // Two events have the indexes 0 and 1. Outside of them the answer has no path, name, count
        // or date.
        QTest::newRow("beyond the events") << 2 << 0 << "" << "" << "" << QDate();
        QTest::newRow("negative index") << -1 << 0 << "" << "" << "" << QDate();
    }
    void eventAnswers()
    {
        QFETCH(int, event);
        QFETCH(int, modifier);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, count);
        QFETCH(QDate, date2);

        showOverview();
        QCOMPARE(m_display->numberOfGoupsInImageView(nullptr), 2u);
        // The cell count stays the number of pictures.
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 4u);
        const QVariantMap answer = m_display->eventsViewNeedsImageAtIndex(nullptr, event, modifier);
        QCOMPARE(answer.value(LMImageRecordImagePathKey).toString(), path);
        QCOMPARE(answer.value(QStringLiteral("name")).toString(), name);
        // An event's count text stands in place of the picture's keywords. An empty answer must
        // give an empty list, not a list with one empty string.
        QCOMPARE(answer.value(LMImageRecordKeywordsKey).toStringList(),
                 count.isEmpty() ? QStringList() : QStringList{count});
        QCOMPARE(answer.value(QStringLiteral("Date2")).toDate(), date2);

        // The pictures keep their own records.
        for (const QVariantList &group : LMImageSortController::sharedController()->finalImageArrays()) {
            for (const QVariant &record : group) {
                QVERIFY(!record.toMap().contains(QStringLiteral("name")));
                QVERIFY(!record.toMap().contains(QStringLiteral("Date2")));
                QVERIFY(record.toMap().value(LMImageRecordKeywordsKey).toStringList().first().startsWith("own"));
            }
        }
    }

    // Headers and event cells count their pictures in the user's language, one in the singular.
    void countTexts_data()
    {
        // Only a count of one takes the singular, so zero is tested with the plural.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("English, one") << "English" << 1 << "1 picture";
        QTest::newRow("English, two") << "English" << 2 << "2 pictures";
        QTest::newRow("English, none") << "English" << 0 << "0 pictures";
        QTest::newRow("German, one") << "de" << 1 << "1 Bild";
        QTest::newRow("German, three") << "de" << 3 << "3 Bilder";
    }
    void countTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(QString, text);
        BRPreferences::preferences(); // the edition's texts come with the settings store
        // Replaces the language list for the whole process, so the end of the test sets it back to
        // English; the other tests compare with English texts such as "3 pictures".
        LMLocale::resetForTests({language});
        QCOMPARE(BRImageViewGroup::countText(count), text);
        LMLocale::resetForTests({QStringLiteral("English")});
    }

    void overviewCellsStartWithTheKeyPictures()
    {
        showOverview();
        QVERIFY(!m_display->eventsViewIsFiltered(nullptr));
        // The name is what marks an event's record, as the pictures themselves have none.
        QCOMPARE(m_display->imageViewNeedsImageAtIndex(nullptr, 0).value(QStringLiteral("name")).toString(), "Trip");
        QCOMPARE(m_display->imageViewNeedsImageAtIndex(nullptr, 1).value(LMImageRecordImagePathKey).toString(),
                 "/day/0.jpg");

        // A search shows the matching pictures themselves.
        m_display->searchField()->setText(QStringLiteral("trip 2"));
        m_display->prepareImagesForView(nullptr);
        QVERIFY(m_display->eventsViewIsFiltered(nullptr));
        // Only one caption, "trip 2", matches, so the count falls from 4 to 1, and cell 0 is now
        // that picture instead of the Trip event.
        QCOMPARE(m_display->numberOfCellsInImageView(nullptr), 1u);
        const QVariantMap plain = m_display->imageViewNeedsImageAtIndex(nullptr, 0);
        QCOMPARE(plain.value(LMImageRecordImagePathKey).toString(), "/trip/2.jpg");
        QVERIFY(!plain.contains(QStringLiteral("name")));

        // Clearing the text brings the events back, once the pictures have been prepared again.
        m_display->searchField()->clear();
        m_display->prepareImagesForView(nullptr);
        QVERIFY(!m_display->eventsViewIsFiltered(nullptr));
        QCOMPARE(m_display->imageViewNeedsImageAtIndex(nullptr, 0).value(QStringLiteral("name")).toString(), "Trip");
    }
};

QTEST_MAIN(tst_LMImageDisplayEvents)
#include "tst_LMImageDisplayEvents.moc"
