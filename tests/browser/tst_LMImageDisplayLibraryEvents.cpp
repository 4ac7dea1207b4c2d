/*
 * Checks how the image display answers for photo events when a library is read from disk: names,
 * key pictures, wrapped modifiers, log lines, skimming with the mouse and opening by double click.
 * The set-up writes the library under a test home, registers the sources, builds one display with
 * its window and waits until the Events node appears. The tests share that display, so init()
 * clears the search and selects the events container again before a test runs. Pictures are
 * recognised by the number in their path, which runs on from one generated event to the next.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/GeneratedLibrary.h"
#include "images/SourceTestSupport.h"

#include "browser/LMImageSortController.h"
#include "helpers/LMExtensions.h"
#include "images/BRImage.h"
#include "images/LMPictureSources.h"
#include "platform/PropertyList.h"

#include <QLineEdit>
#include <QMimeData>

using namespace sourcetests;

// The events of a real photo library (the fixture library with generated
// events beside its own): the event answers, skimming a large event and
// opening it, through the program's own library source.
class tst_LMImageDisplayLibraryEvents : public QObject
{
    Q_OBJECT

private:
    // The library source finds its library once a run: one home for all.
    std::unique_ptr<SourceHome> m_home;
    std::unique_ptr<QWidget> m_window;
    // Declared before m_display, which is given its address, so that it outlives the display when
    // the members are destroyed in reverse order.
    EventsHost m_host;
    std::unique_ptr<LMImageDisplay> m_display;
    LMImageNode::Ptr m_container;
    const QDateTime m_lakeStart{QDate(2026, 6, 1), QTime(8, 0)};

    // Finds an event by asking for its record at index i and comparing the name; the first match
    // wins and -1 means none. An event emptied by a search answers with an empty record, so look
    // indexes up before filtering.
    int eventIndex(const QString &name)
    {
        for (int i = 0; i < int(m_display->numberOfGoupsInImageView(nullptr)); ++i) {
            // Modifier 0 asks for the first picture, not the key picture: Night and Winter have no
            // key photo and would answer with an empty record that carries no name.
            if (m_display->eventsViewNeedsImageAtIndex(nullptr, i, 0).value(QStringLiteral("name")) == name)
                return i;
        }
        return -1;
    }

    int pictureNumber(const QVariantMap &record)
    {
        return generatedPictureNumber(record.value(LMImageRecordImagePathKey).toString());
    }

    // The generated picture a cell of a grid shows, -1 for another.
    static int shownPicture(const BRImageView *grid, int index)
    {
        const BRImageViewCell *cell = grid->objectAtIndex(index);
        return cell && cell->image() ? generatedPictureNumber(cell->image()->path()) : -1;
    }

    // Selects the events container in the outline and lets the display prepare its images, after
    // which the host must report the overview. A failing QVERIFY leaves only this helper, but the
    // failure is still recorded against the running test.
    void showOverview()
    {
        m_display->outlineView()->selectionModel()->select(m_display->outlineModel()->indexForNode(m_container.get()),
                                                           QItemSelectionModel::ClearAndSelect);
        m_display->prepareImagesForView(nullptr);
        QVERIFY(m_host.events);
    }

    // Takes a point in the grid's content coordinates, as the cell frames are, and subtracts the
    // scroll offset: content y 500 with the visible part starting at 200 becomes viewport y 300.
    void moveTo(const QPointF &contentPoint)
    {
        QTest::mouseMove(m_host.eventsGrid->viewport(),
                         (contentPoint - QPointF(0, m_host.eventsGrid->visibleRect().y())).toPoint());
    }

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<SourceHome>();
        // The entries give name, picture count, first date, seconds between pictures and the index
        // of the key photo, -1 for none. Picture numbers run on across them: Lake has 0 to 299,
        // Picnic 300 to 303 and Night 304 to 306.
        const QString library = m_home->path() + QStringLiteral("/Pictures/iPhoto Library");
        // Lake: 300 pictures an hour apart; Picnic: four of one day, keyed by
        // the third; Night: no key photo.
        QVERIFY(writeLibraryWithEvents(library, {{QStringLiteral("Lake"), 300, m_lakeStart, 3600, 0},
                                                 {QStringLiteral("Picnic"), 4, QDateTime(QDate(2026, 7, 4), QTime(10, 0)), 3600, 2},
                                                 {QStringLiteral("Night"), 3, QDateTime(QDate(2026, 8, 1), QTime(22, 0)), 600, -1}}));
        // The sources are registered and the library provider is enabled before the display is
        // built and awakened, so that they are in place when it starts to read.
        picturesources::registerPictureSources();
        BRPreferences::preferences()->setValue(
            QVariantList{QVariantMap{{"class", QStringLiteral("LMiPhotoModel")}, {"enabled", true}}}, BRPrefsAvailableProviders);
        for (const char *key : {"BRPrefsImageViewDisplaysCaptions", "BRPrefsImageViewDisplaysDates",
                                "BRPrefsImageViewDisplaysKeywords"})
            BRPreferences::preferences()->setValue(true, QString::fromLatin1(key));

        m_window = std::make_unique<QWidget>();
        m_window->resize(900, 560);
        m_display = std::make_unique<LMImageDisplay>(&m_host);
        buildEventsScreen(*m_window, *m_display, m_host, 40);
        m_window->show();
        // Painting and hovering need a window that is on screen, so the set-up stops here if it
        // never gets exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_display->awakeFromNib();
        // The library is read off the main thread and fills in once read.
        QTRY_VERIFY_WITH_TIMEOUT(findNodeNamed(m_display->rootNode(), QStringLiteral("Events")), 10000);
        // The wait above only proves that the node exists; it is fetched again to keep a shared
        // pointer for the whole run, as showOverview() selects it before each test.
        m_container = findNodeNamed(m_display->rootNode(), QStringLiteral("Events"));
        QVERIFY(m_container);
    }
    void cleanupTestCase()
    {
        // The home goes last, because the library that the display reads lies below its path.
        m_window.reset();
        m_display.reset();
        m_container.reset();
        m_home.reset();
    }
    void init()
    {
        // Must come before the overview is shown: a search left by the previous test would still
        // filter the events and hide their names from eventIndex().
        m_display->searchField()->clear();
        showOverview();
    }

    void eventAnswers()
    {
        const int lake = eventIndex(QStringLiteral("Lake"));
        const int picnic = eventIndex(QStringLiteral("Picnic"));
        const int night = eventIndex(QStringLiteral("Night"));
        const int winter = eventIndex(QStringLiteral("Winter"));
        QVERIFY(lake >= 0 && picnic >= 0 && night >= 0 && winter >= 0);

        // The key picture modifier picks the event's key photo instead of a position. Lake is
        // keyed by its picture 0, and the record returned carries the event's name and picture
        // count in place of the picture's own texts.
        const QVariantMap key = m_display->eventsViewNeedsImageAtIndex(nullptr, lake, LMIPEventsKeyPictureModifier);
        QCOMPARE(pictureNumber(key), 0);
        QCOMPARE(key.value(QStringLiteral("name")).toString(), QStringLiteral("Lake"));
        QCOMPARE(key.value(LMImageRecordKeywordsKey).toStringList(), QStringList{"300 pictures"});
        // The library stores seconds as a float: a few seconds of rounding.
        QVERIFY(std::abs(key.value(QStringLiteral("Date2")).toDateTime().secsTo(m_lakeStart.addSecs(299 * 3600))) < 60);
        // Modifiers wrap both ways.
        QCOMPARE(pictureNumber(m_display->eventsViewNeedsImageAtIndex(nullptr, lake, 300)), 0);
        // Positions count modulo the 300 pictures of Lake: 300 gives 0, -1 gives 299, and 601
        // gives 1 after two full rounds.
        QCOMPARE(pictureNumber(m_display->eventsViewNeedsImageAtIndex(nullptr, lake, -1)), 299);
        QCOMPARE(pictureNumber(m_display->eventsViewNeedsImageAtIndex(nullptr, lake, 601)), 1);
        // The key photo need not be the first picture.
        QCOMPARE(pictureNumber(m_display->eventsViewNeedsImageAtIndex(nullptr, picnic, LMIPEventsKeyPictureModifier)), 302);
        // Without a key photo the overview cell has no picture; skimming still does.
        QVERIFY(m_display->eventsViewNeedsImageAtIndex(nullptr, night, LMIPEventsKeyPictureModifier).isEmpty());
        QVERIFY(m_display->eventsViewNeedsImageAtIndex(nullptr, winter, LMIPEventsKeyPictureModifier).isEmpty());
        const QVariantMap skimmed = m_display->eventsViewNeedsImageAtIndex(nullptr, night, 1);
        // Night starts at picture 304, after the 300 of Lake and the 4 of Picnic, so modifier 1 is
        // picture 305.
        QCOMPARE(pictureNumber(skimmed), 305);
        QCOMPARE(skimmed.value(LMImageRecordKeywordsKey).toStringList(), QStringList{"3 pictures"});

        // The library's records stay as they were.
        for (const QVariant &record : m_container->childAtIndex(lake)->images()) {
            // The answers above carried a name, a second date and a count as keywords. These must
            // have gone into a copy: the node's own records still lack the two keys and keep the
            // keyword Beach.
            QVERIFY(!record.toMap().contains(QStringLiteral("name")));
            QVERIFY(!record.toMap().contains(QStringLiteral("Date2")));
            QCOMPARE(record.toMap().value(LMImageRecordKeywordsKey).toStringList(), QStringList{"Beach"});
        }
    }

    // Night's index is taken before the search, as its name cannot be found afterwards. The text
    // "Lake 1" leaves Night without pictures, yet the event keeps its index, so the same question
    // now gives an empty record.
    void anEventEmptiedBySearchLogs()
    {
        const int night = eventIndex(QStringLiteral("Night"));
        QVERIFY(night >= 0);
        m_display->searchField()->setText(QStringLiteral("Lake 1"));
        m_display->prepareImagesForView(nullptr);
        QVERIFY(m_display->eventsViewIsFiltered(nullptr));
        const QString line = QStringLiteral("eventsViewNeeds %1 with modifier 0 but NOTFOUND").arg(night);
        {
            // The same question is asked under two capture levels: the line must appear at
            // Exception and be absent at Error. The blocks end one capture before the next one
            // starts.
            LogCapture log(LMLog::Exception);
            QVERIFY(m_display->eventsViewNeedsImageAtIndex(nullptr, night, 0).isEmpty());
            QVERIFY2(log.text().contains(line), qPrintable(line));
        }
        {
            LogCapture log(LMLog::Error);
            QVERIFY(m_display->eventsViewNeedsImageAtIndex(nullptr, night, 0).isEmpty());
            QVERIFY(!log.text().contains(line));
        }
        // Beyond the events: nothing, and nothing logged.
        LogCapture log(LMLog::Trace);
        QVERIFY(m_display->eventsViewNeedsImageAtIndex(nullptr, 99, 0).isEmpty());
        QVERIFY(!log.text().contains(QStringLiteral("eventsViewNeeds")));
    }

    void skimmingAndOpeningALargeEvent()
    {
        LMIPEventsView *events = m_host.eventsGrid;
        const int lake = eventIndex(QStringLiteral("Lake"));
        const int picnic = eventIndex(QStringLiteral("Picnic"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda runs again on each try and repaints at once, so the cell is checked
                // after a fresh paint until it has both a picture and a frame.
                events->viewport()->repaint();
                const BRImageViewCell *cell = events->objectAtIndex(lake);
                return cell && !cell->representation().isNull() && !cell->imageFrame().isEmpty();
            }(),
            20000);
        QTRY_VERIFY_WITH_TIMEOUT(!events->inLiveResize(), 10000);
        events->viewport()->repaint();
        auto *cell = dynamic_cast<LMIPEventsViewCell *>(events->objectAtIndex(lake));
        QVERIFY(cell);
        // The last of the 300 pictures lies 299 hours after 1 June 8:00, which is 12 days and 11
        // hours, so the range ends on 13 June.
        const QString range = extensions::onlyDateString(m_lakeStart.date()) + QStringLiteral(" - ")
            + extensions::onlyDateString(m_lakeStart.addSecs(299 * 3600).date());
        QCOMPARE(cell->stringOfDate(), range);
        // Four pictures of one day, taken at different hours: no date line.
        auto *oneDay = dynamic_cast<LMIPEventsViewCell *>(events->objectAtIndex(picnic));
        QVERIFY(oneDay);
        QCOMPARE(oneDay->stringOfDate(), QString());

        // More pictures than points: one picture a movement, wrapping.
        const QRectF content = cell->contentFrame();
        // Guards the premise of the steps below: with fewer than 300 points across, a picture for
        // each point could not reach the whole event.
        QVERIFY(content.width() < 300);
        QPointF p = content.center();
        moveTo(p);
        p += QPointF(1, 0);
        moveTo(p);
        QVERIFY(cell->isHovered());
        // Read only after two movements have made the cell hovered; the loop then counts on from
        // it. From 298, three steps would show 299, 0 and 1.
        const int start = cell->modifier();
        for (int k = 1; k <= 3; ++k) {
            p += QPointF(1, 0);
            moveTo(p);
            QCOMPARE(shownPicture(events, lake), (start + k) % 300);
        }
        // Puts the cell on the last picture, so that one step right must wrap to 0 and one step
        // left must return to 299.
        cell->setModifier(299);
        p += QPointF(1, 0);
        moveTo(p);
        QCOMPARE(shownPicture(events, lake), 0);
        p -= QPointF(1, 0);
        moveTo(p);
        QCOMPARE(shownPicture(events, lake), 299);
        QCOMPARE(cell->stringOfKeywords(), QStringLiteral("300 pictures"));

        // Leaving: the key picture with the event's texts.
        moveTo(QPointF(content.center().x(), content.bottom() + 60));
        QVERIFY(!cell->isHovered());
        QCOMPARE(shownPicture(events, lake), 0);
        QCOMPARE(cell->stringOfCaption(), QStringLiteral("Lake"));
        QCOMPARE(cell->stringOfDate(), range);
        QCOMPARE(cell->stringOfKeywords(), QStringLiteral("300 pictures"));

        // Dragging the event carries every picture of it.
        events->unselectAllCells();
        QVERIFY(events->selectCellAtIndex(lake));
        // The caller owns the payload here, hence the unique_ptr. Its list must hold 300 entries
        // although only one cell is selected.
        std::unique_ptr<QMimeData> payload(events->dragPayload());
        QCOMPARE(PropertyList::fromData(payload->data(BRImageView::PasteboardType))->toList().size(), 300);

        // Skimmed, then opened by a double click: each picture with its own keywords.
        moveTo(content.center());
        moveTo(content.center() + QPointF(2, 0));
        QVERIFY(cell->isHovered());
        // The image frame is in content coordinates while mouse events need viewport ones, so the
        // scroll offset is taken off as in moveTo().
        const QPoint inside = (cell->imageFrame().center() - QPointF(0, events->visibleRect().y())).toPoint();
        QTest::mouseDClick(events->viewport(), Qt::LeftButton, {}, inside);
        QTest::mouseRelease(events->viewport(), Qt::LeftButton, {}, inside);
        QCOMPARE(namesOf(m_display->selectedNodes()), QStringList{"Lake"});
        QVERIFY(!m_host.events);
        QVERIFY(m_host.bar->isVisible());
        // Opening has changed the selection to Lake and left the overview, so the ordinary grid
        // now counts pictures and no longer events.
        QCOMPARE(m_display->numberOfCellsInImageView(m_host.grid), 300u);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_host.grid->viewport()->repaint();
                return m_host.grid->objectAtIndex(3) != nullptr;
            }(),
            20000);
        for (int i = 0; i < 4; ++i) {
            BRImageViewCell *picture = m_host.grid->objectAtIndex(i);
            QVERIFY(picture && picture->image());
            // The skimmed records said "300 pictures"; here the picture's own keyword must be back
            // and no event name may have leaked in.
            QCOMPARE(picture->image()->attributes().value(LMImageRecordKeywordsKey).toStringList(), QStringList{"Beach"});
            QVERIFY(!picture->image()->attributes().contains(QStringLiteral("name")));
        }
        m_display->selectLastEvents();
        QVERIFY(m_host.events);
    }
};

// The moc output is included by name below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(tst_LMImageDisplayLibraryEvents)
#include "tst_LMImageDisplayLibraryEvents.moc"
