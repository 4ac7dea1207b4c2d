/*
 * Builds a small library of four events from generated pictures, then drives the display and its
 * bar and checks which events are open, which buttons work, what the title says and which reloads
 * the host recorded. Each test starts with showOverview(), which leaves the container selected in
 * the source list; most then call open() to get into events. The tests share m_display, which
 * holds the selection, and m_host, which holds the widgets and the list of reloads. init() must
 * run first, because showOverview() writes its pictures into m_home.
 */
#include <QtTest>

#include "DisplayTestSupport.h"
#include "images/SourceTestSupport.h"

#include "browser/LMEventDetailsView.h"
#include "browser/LMIPEventsView.h"
#include "browser/LMImageSortController.h"
#include "chrome/LMGradientButton.h"
#include "core/LMLocale.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"

#include <QPainter>

using namespace sourcetests;

// Opening photo-library events from the overview and moving between them
// with the event details bar.
class tst_LMEventDetailsView : public QObject
{
    Q_OBJECT

private:
    // m_display is given the address of m_host, and the picture files lie below m_home, so
    // cleanup() releases these members in a fixed order rather than leaving it to their
    // destructors.
    std::unique_ptr<SourceHome> m_home;
    std::unique_ptr<FakeProviderA> m_provider;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<LMImageDisplay> m_display;
    EventsHost m_host;
    LMImageNode::Ptr m_container;
    QList<LMImageNode::Ptr> m_events;

    // A library's events "Harbour" (3 pictures), "Market" (1), "Dunes" (2)
    // and "Castle" (2) on one screen with the bar and both grids.
    void showOverview()
    {
        m_provider = std::make_unique<FakeProviderA>();
        auto container = m_provider->node(QStringLiteral("Events"), LMSharedRootLibraries);
        container->setAttribute(true, LMNodeIsIPhotoEventKey);
        const QList<std::pair<QString, int>> events{{"Harbour", 3}, {"Market", 1}, {"Dunes", 2}, {"Castle", 2}};
        // Runs on across the events, so paths and dates never repeat: Harbour gets pictures 0 to
        // 2, Market 3, Dunes 4 and 5, Castle 6 and 7, dated 1 to 8 May.
        int picture = 0;
        m_events.clear();
        for (const auto &[name, count] : events) {
            auto event = m_provider->node(name, LMSharedRootLibraries);
            event->setAttribute(true, LMNodeIsIPhotoEventKey);
            QVariantList records;
            for (int i = 0; i < count; ++i, ++picture) {
                const QString path = m_home->path() + QStringLiteral("/IMG_%1.jpg").arg(picture);
                // A failing check in a helper returns from the helper alone; the calling test goes
                // on, already marked as failed.
                QVERIFY(writeScenePicture(path, picture * 37, QSize(300, 200)));
                records << QVariantMap{{LMImageRecordImagePathKey, path},
                                       {LMImageRecordCaptionKey, QStringLiteral("%1 %2").arg(name).arg(i + 1)},
                                       {LMImageRecordDateKey, QDateTime(QDate(2026, 5, 1 + picture), QTime(10, 0))}};
            }
            event->setRecords(records);
            container->addChild(event);
            m_events << event;
        }
        m_container = container;
        m_provider->setNodes({container});
        // Hands over a bare pointer while m_provider keeps ownership. cleanup() has to unregister
        // the same name, "FakeA", before it frees the provider.
        useProviders({{QStringLiteral("FakeA"), m_provider.get()}});
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewDisplaysCaptions);

        m_window = std::make_unique<QWidget>();
        m_window->resize(760, 480);
        m_display = std::make_unique<LMImageDisplay>(&m_host);
        buildEventsScreen(*m_window, *m_display, m_host);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_display->awakeFromNib();
        // Selecting the container's row is what brings up the overview: the checks below expect
        // the host to be in events mode and the grid to have one group for each of the four
        // events.
        m_display->outlineView()->selectionModel()->select(m_display->outlineModel()->indexForNode(container.get()),
                                                           QItemSelectionModel::ClearAndSelect);
        QVERIFY(m_host.events);
        QCOMPARE(m_display->numberOfGoupsInImageView(m_host.eventsGrid), 4u);
    }

    // Opens the events at these places the way the customer does: selects
    // their cells and double-clicks the last (as the grid reports it).
    void open(const QList<int> &places)
    {
        // Drops what an earlier call selected, so exactly the given places are selected when the
        // double-click arrives. The list must not be empty, because places.last() is read below.
        m_host.eventsGrid->unselectAllCells();
        for (int place : places)
            QVERIFY(m_host.eventsGrid->selectCellAtIndex(place));
        // Forgets the reloads recorded so far, so a test that counts them afterwards sees those
        // caused by the opening.
        m_host.reloads.clear();
        // Calls the display directly instead of sending mouse events to the grid. The index is
        // that of the clicked cell; the events that open come from the grid's selection.
        m_display->imageViewDoubleClickedIndex(m_host.eventsGrid, places.last());
    }

    QStringList openNames() const { return namesOf(m_display->selectedNodes()); }

    QString title()
    {
        return m_display->headerForEventDetailView(m_host.bar).value(QStringLiteral("name")).toString();
    }

    // The three buttons, enabled or not: back, previous, next.
    QString buttons() const
    {
        // Gives one character per button, so "+-+" means that back and next are enabled and
        // previous is not. The first mark is turned into a QString so that + joins text.
        auto mark = [](const LMGradientButton *button) { return button->isEnabled() ? QChar('+') : QChar('-'); };
        return QString(mark(m_host.bar->selectLastEventsButton())) + mark(m_host.bar->skipToPreviousEventButton())
            + mark(m_host.bar->skipToNextEventButton());
    }

    void waitForPreviews(BRImageView *grid, int count)
    {
        // The macro calls the lambda again and again until it returns true or 20 seconds have
        // passed. Each try renders the window first, so the cells get painted even when nothing
        // else asks for it.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                m_window->grab();
                for (int i = 0; i < count; ++i) {
                    const BRImageViewCell *cell = grid->objectAtIndex(i);
                    // A cell may not exist yet, or may exist without its picture; both mean
                    // another try.
                    if (!cell || cell->representation().isNull())
                        return false;
                }
                return true;
            }(),
            20000);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        // A fresh host drops the recorded reloads and flags such as bookEditor that the previous
        // test left behind. It is assigned in place, so its address stays the same.
        m_host = EventsHost();
        // The sort controller is shared by the whole process, so its arrays have to be cleared
        // here or they would carry over from test to test.
        LMImageSortController::sharedController()->setImageArrays(std::nullopt, QVariant());
    }
    void cleanup()
    {
        // The order matters: the window and display go before the nodes they show, the provider is
        // unregistered before it is freed, and the picture directory goes last, after the pool has
        // been emptied.
        m_window.reset();
        m_display.reset();
        m_container.reset();
        m_events.clear();
        LMImageProviderFactory::defaultFactory()->unregisterProviderClass(QStringLiteral("FakeA"));
        m_provider.reset();
        BRImagePool::pool()->removeAllImagesForTests();
        m_home.reset();
    }

    void openingTwoEventsShowsTheirPicturesUnderTheBar()
    {
        showOverview();
        QVERIFY(!m_display->selectedEvents());
        QVERIFY(m_host.bar->isHidden());

        // The places are given in reverse, 2 before 1, to show that the order of selection does
        // not decide the order of the open events.
        open({2, 1});
        // Both open, in the container's order, at once and with the bar.
        QCOMPARE(m_display->selectedEvents(), m_container);
        QCOMPARE(openNames(), (QStringList{"Market", "Dunes"}));
        QCOMPARE(m_host.reloads.size(), 1);
        QVERIFY(!m_host.reloads.last().delayed);
        QVERIFY(!m_host.events);
        QVERIFY(m_host.bar->isVisible());
        QVERIFY(m_host.bar->geometry().bottom() < m_host.stack->geometry().top());
        // Market has one picture and Dunes two, so the grid shows three cells for both together.
        QCOMPARE(m_display->numberOfCellsInImageView(m_host.grid), 3u);
        // Harbour lies before the open pair and Castle after it, so both steps have somewhere to
        // go.
        QCOMPARE(buttons(), QStringLiteral("+++"));
        // With several events open the title is the name of the first one in the container's
        // order.
        QCOMPARE(title(), QStringLiteral("Market"));
        // The source list keeps the container.
        const QModelIndexList rows = m_display->outlineView()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(m_display->outlineModel()->nodeForIndex(rows.first()), m_container.get());
        // Nothing selected: nothing opens.
        m_host.eventsGrid->unselectAllCells();
        m_host.reloads.clear();
        // Index 0 is a valid cell, but with an empty selection the call must not lead to a reload.
        m_display->imageViewDoubleClickedIndex(m_host.eventsGrid, 0);
        QVERIFY(m_host.reloads.isEmpty());
    }

    void buttonsFollowTheOpenEvents_data()
    {
        QTest::addColumn<QList<int>>("places");
        QTest::addColumn<QString>("buttons");
        QTest::newRow("the first") << QList<int>{0} << "+-+";
        QTest::newRow("the last") << QList<int>{3} << "++-";
        QTest::newRow("two inside") << QList<int>{1, 2} << "+++";
        // Previous looks before the first open event and next looks after the last one. With
        // places 0 and 3 open neither finds anything, although Market and Dunes between them are
        // closed.
        QTest::newRow("first and last") << QList<int>{3, 0} << "+--";
        QTest::newRow("every event") << QList<int>{0, 1, 2, 3} << "+--";
    }
    void buttonsFollowTheOpenEvents()
    {
        QFETCH(QList<int>, places);
        QFETCH(QString, buttons);
        showOverview();
        open(places);
        // The fetched local variable hides the method of the same name, so the call needs this->.
        QCOMPARE(this->buttons(), buttons);
    }

    void previousAndNextShowOneEventEach()
    {
        showOverview();
        open({1, 2});
        m_host.reloads.clear();
        // The step counts from the last open event: with places 1 and 2 open, next goes to place
        // 3, Castle, and closes the other two.
        QTest::mouseClick(m_host.bar->skipToNextEventButton(), Qt::LeftButton);
        QCOMPARE(openNames(), QStringList{"Castle"});
        QCOMPARE(m_host.reloads.size(), 1);
        QVERIFY(!m_host.reloads.last().delayed);
        QCOMPARE(buttons(), QStringLiteral("++-"));
        QCOMPARE(title(), QStringLiteral("Castle"));
        QCOMPARE(m_display->numberOfCellsInImageView(m_host.grid), 2u);
        // No further: the button is off and the step does nothing.
        m_display->skipToNextEvent();
        QCOMPARE(openNames(), QStringList{"Castle"});

        // Walks from Castle back to the start, one click per event, and checks after each click
        // that a single event is open and named in the title.
        for (const char *name : {"Dunes", "Market", "Harbour"}) {
            QTest::mouseClick(m_host.bar->skipToPreviousEventButton(), Qt::LeftButton);
            QCOMPARE(openNames(), QStringList{QString::fromLatin1(name)});
            QCOMPARE(title(), QString::fromLatin1(name));
        }
        QCOMPARE(buttons(), QStringLiteral("+-+"));
        QCOMPARE(m_display->numberOfCellsInImageView(m_host.grid), 3u);
        // The events stay open; the source list still holds the container.
        QCOMPARE(m_display->selectedEvents(), m_container);
    }

    void clickingTheTitleSelectsEveryPicture()
    {
        showOverview();
        open({0, 2});
        // Harbour's three and Dunes' two pictures make five cells, the number that the click on
        // the title must select at the end.
        waitForPreviews(m_host.grid, 5);
        // Paints at once instead of waiting for the event loop, so that headerRect() is read after
        // the bar has drawn its current title.
        m_host.bar->repaint();
        const QRectF header = m_host.bar->headerRect();
        QVERIFY(!header.isEmpty());
        // The title is centred in the bar to within one point.
        QVERIFY(std::abs(header.center().x() - m_host.bar->width() / 2.0) < 1);
        QVERIFY(m_host.grid->selectedIndexes().empty());
        // Beside the title nothing happens.
        QTest::mouseClick(m_host.bar, Qt::LeftButton, {}, QPoint(int(header.left()) - 5, m_host.bar->height() / 2));
        QVERIFY(m_host.grid->selectedIndexes().empty());
        QTest::mouseClick(m_host.bar, Qt::LeftButton, {}, header.center().toPoint());
        QCOMPARE(m_host.grid->selectedIndexes().size(), std::size_t(5));
    }

    void backReturnsToTheOverview()
    {
        showOverview();
        open({3});
        m_host.reloads.clear();
        QTest::mouseClick(m_host.bar->selectLastEventsButton(), Qt::LeftButton);
        QVERIFY(!m_display->selectedEvents());
        // Without open events the selected nodes are the container itself again, not the event
        // that was open before.
        QCOMPARE(openNames(), QStringList{"Events"});
        QCOMPARE(m_host.reloads.size(), 1);
        QCOMPARE(namesOf(m_host.reloads.last().nodes), QStringList{"Events"});
        QVERIFY(m_host.events);
        QVERIFY(m_host.bar->isHidden());
        const QModelIndexList rows = m_display->outlineView()->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(m_display->outlineModel()->nodeForIndex(rows.first()), m_container.get());
        // The buttons are off without open events.
        m_host.bar->validateItems();
        QCOMPARE(buttons(), QStringLiteral("---"));
        m_display->skipToPreviousEvent();
        m_display->selectLastEvents();
        // Neither of the two calls above may do anything without open events, so the count stays
        // at the single reload made by the back button.
        QCOMPARE(m_host.reloads.size(), 1);
    }

    void theBookEditorShowsNoTitle()
    {
        showOverview();
        open({1});
        QCOMPARE(title(), QStringLiteral("Market"));
        // The flag is changed on the host after the event was opened, so the title has to be
        // worked out anew on each request and not kept from the opening.
        m_host.bookEditor = true;
        QVERIFY(m_display->headerForEventDetailView(m_host.bar).isEmpty());
        m_host.bar->repaint();
        // With no title there is no area left to click, which the repaint above must have brought
        // up to date.
        QVERIFY(m_host.bar->headerRect().isEmpty());
        // The buttons still work there.
        QCOMPARE(buttons(), QStringLiteral("+++"));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "de";
    }
    void screenshots()
    {
        QFETCH(QString, language);
        // Has to come before showOverview(), so that the screen is built with the chosen language.
        LMLocale::resetForTests({language});
        const QString suffix = language == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
        QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
        // Creates the directory itself when it does not exist, and succeeds as well when it does.
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        showOverview();
        waitForPreviews(m_host.eventsGrid, 4);
        QVERIFY(m_window->grab().save(dir.filePath("events-overview-" + suffix + ".png")));
        open({1, 2});
        // Three previews: Market's one and Dunes' two.
        waitForPreviews(m_host.grid, 3);
        QVERIFY(m_window->grab().save(dir.filePath("events-opened-" + suffix + ".png")));
        LMLocale::resetForTests({QStringLiteral("English")});
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the generated .moc has to be included below it
// or the test would not link.
QTEST_MAIN(tst_LMEventDetailsView)
#include "tst_LMEventDetailsView.moc"
