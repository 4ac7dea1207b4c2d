/*
 * Feeds the shared photo info panel with maps of picture data and reads the rows back by their
 * labels. Most tests go through showWindowWithInfo() and then ask the view, while the date and
 * exposure texts are checked by calling the view's static functions directly. Others cover the
 * panel's size, its closing, its parent window, its reaction to print notifications and the
 * context menu. One controller serves the whole run, so it is closed after each test, and
 * initTestCase() must have set the bundle, preferences and language before it is first fetched.
 */
#include <QtTest>

#include "browser/LMImageInfoView.h"
#include "browser/LMImageInfoWindowController.h"
#include "images/LMInfo.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMExtensions.h"
#include "images/BRImage.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintInfo.h"
#include "model/printing/PrintingTestSupport.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QMenu>


namespace {
// Nests the values under the {Exif} key, the level at which dateText() and exposureText() are
// expected to look for them.
QVariantMap exifWith(const QVariantMap &values)
{
    return {{"{Exif}", values}};
}

// Builds a print with its own print info on every call, so two prints made here share no data and
// a change to one cannot show up in the other. The photo has the 3:2 shape of the 150 by 100
// format.
LMPrintPtr makePrint()
{
    auto info = LMPrintInfo::printInfoWithName(QStringLiteral("10 x 15"), fakeFormat(QSizeF(150, 100), 10), 0,
                                               {{"title", QStringLiteral("Fit")}, {"Optimization", true}});
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    return std::make_shared<LMPrint>(photo, info);
}

// Pictures of the panel go beside the program's directory. mkpath() also succeeds when the
// directory is already there, so repeated runs write to the same place.
QString shotsDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

class tst_LMImageInfoWindowController : public QObject
{
    Q_OBJECT

private:
    // A member, so it is set up with the test object, before initTestCase() touches the
    // preferences, and lasts until the last test is over.
    TemporaryHome m_home;
    LMImageInfoWindowController *m_info = nullptr;
    // Asked for anew on each call, because one test deletes the window and has the controller make
    // another; a view kept from before could be gone.
    LMImageInfoView *view() const { return m_info->infoView(); }

private slots:
    void initTestCase()
    {
        // The run needs LUMARO_BUNDLE in its environment. The bundle path is set before the stores
        // are reset and read, and English is fixed so that labels such as "File Name" match on a
        // machine with another language.
        Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
        BRPreferences::resetForTests();
        LMLocale::resetForTests({QStringLiteral("English")});
        // The settings store answers the texts from the edition.
        BRPreferences::preferences();
        m_info = LMImageInfoWindowController::sharedInfo();
    }
    // Runs after every data row as well as every plain test, so each starts with the panel closed.
    void cleanup() { m_info->close(); }

    void titleOnlyWhenTheCaptionIsNotTheFileName_data()
    {
        // The file is Beach.jpg in every row. A title is worth a row only if it adds something, so
        // "Beach" and "Beach.jpg" are both left out and "Beach 2" is shown.
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("shown");
        QTest::newRow("the file name without its extension") << "Beach" << false;
        QTest::newRow("another name") << "Beach 2" << true;
        QTest::newRow("the file name itself") << "Beach.jpg" << false;
        QTest::newRow("no caption") << "" << false;
    }
    void titleOnlyWhenTheCaptionIsNotTheFileName()
    {
        QFETCH(QString, caption);
        QFETCH(bool, shown);
        m_info->showWindowWithInfo(QVariantMap{{"Caption", caption}, {"Meta", QVariantMap{{"kMDItemDisplayName", "Beach.jpg"}}}});
        QCOMPARE(view()->hasRow("Title"), shown);
        QCOMPARE(view()->valueForLabel("File Name"), QStringLiteral("Beach.jpg"));
    }

    void dateFromExifOrFallback_data()
    {
        QTest::addColumn<QVariant>("digitized");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime created(QDate(2020, 2, 3), QTime(4, 5));
        // The accepted form has 10 characters of date, a space and 8 of time. The row with zeros
        // has the same 19 characters but month 0 and day 0, so checking the length alone would not
        // be enough to reject it.
        QTest::newRow("19 characters") << QVariant("2024:07:01 18:30:00") << QDateTime(QDate(2024, 7, 1), QTime(18, 30));
        QTest::newRow("another length falls back") << QVariant("2024:07:01") << created;
        QTest::newRow("a camera without a clock falls back") << QVariant("0000:00:00 00:00:00") << created;
        QTest::newRow("no text falls back") << QVariant(20240701) << created;
    }
    void dateFromExifOrFallback()
    {
        QFETCH(QVariant, digitized);
        QFETCH(QDateTime, expected);
        // The file's own date is its last change: its creation date is the copy's.
        const QVariantMap meta{{"kMDItemContentModificationDate", QDateTime(QDate(2020, 2, 3), QTime(4, 5))},
                               {"kMDItemFSCreationDate", QDateTime(QDate(2025, 1, 1), QTime(9, 0))}};
        // The expected text is made with the same formatter, so the test checks which date is
        // chosen and does not depend on how it is written out.
        QCOMPARE(LMImageInfoView::dateText(exifWith({{"DateTimeDigitized", digitized}}), meta),
                 extensions::mediumDateString(expected));
    }

    void pictureThatCannotBeShownSaysWhy_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("note");
        QTest::newRow("damaged") << "unreadable" << "This picture cannot be read.";
        QTest::newRow("too large") << "tooLarge" << "This picture is too large to show.";
        QTest::newRow("a good picture") << "" << "";
    }
    void pictureThatCannotBeShownSaysWhy()
    {
        QFETCH(QString, problem);
        QFETCH(QString, note);
        QVariantMap info{{"Meta", QVariantMap{{"kMDItemDisplayName", "IMG_0001.jpg"}}}};
        // A good picture has no LoadProblem key at all, rather than one with an empty text.
        if (!problem.isEmpty())
            info.insert("LoadProblem", problem);
        m_info->showWindowWithInfo(info);
        QCOMPARE(view()->hasRow("Note"), !note.isEmpty());
        // For the good picture this also requires a missing row to answer with an empty text.
        QCOMPARE(view()->valueForLabel("Note"), note);
        QCOMPARE(view()->valueForLabel("File Name"), QStringLiteral("IMG_0001.jpg"));
    }

    void dateTakenComesBeforeDigitized()
    {
        // Both dates are well formed and two years apart, and no file dates are given, so only the
        // order of preference can decide.
        const QVariantMap exif = exifWith({{"DateTimeOriginal", "2019:05:04 10:00:00"}, {"DateTimeDigitized", "2021:01:01 00:00:00"}});
        QCOMPARE(LMImageInfoView::dateText(exif, {}), extensions::mediumDateString(QDateTime(QDate(2019, 5, 4), QTime(10, 0))));
    }

    void exposureRow_data()
    {
        QTest::addColumn<QVariantMap>("exif");
        QTest::addColumn<QString>("expected");
        // 1 / 0.008 is 125, hence 1/125s. A time of 2 seconds would give 1 / 2 = 0.5, which is no
        // usable denominator, so it is written as 2s. A time of 0 drops only the time, while a
        // missing time empties the whole text even though an f-number is there.
        QTest::newRow("time and f-number") << QVariantMap{{"ExposureTime", 0.008}, {"FNumber", 5.6}} << "1/125s, f5.6";
        QTest::newRow("no time: f-number alone") << QVariantMap{{"ExposureTime", 0}, {"FNumber", 5.6}} << "f5.6";
        QTest::newRow("no exposure: empty") << QVariantMap{{"FNumber", 5.6}} << "";
        QTest::newRow("seconds, not 1/0s") << QVariantMap{{"ExposureTime", 2.0}, {"FNumber", 8}} << "2s, f8";
    }
    void exposureRow()
    {
        QFETCH(QVariantMap, exif);
        QFETCH(QString, expected);
        QCOMPARE(LMImageInfoView::exposureText(exifWith(exif)), expected);
    }

    void rowsOfAPicture()
    {
        // The values sit at different depths: pixel sizes directly in Exif, focal length and ISO
        // under {Exif}, the camera model under {TIFF}.
        m_info->showWindowWithInfo(QVariantMap{
            {"Caption", "<b>x</b>"},
            {"Rating", 3},
            {"Keywords", QStringList{"", "Holiday", "_Favorite_"}},
            {"Exif", QVariantMap{{"PixelWidth", 3000}, {"PixelHeight", 2000},
                                 {"{Exif}", QVariantMap{{"FocalLength", 35.0}, {"ISOSpeedRatings", QVariantList{200}}}},
                                 {"{TIFF}", QVariantMap{{"Model", "Pocket 7"}}}}},
            {"Meta", QVariantMap{{"kMDItemDisplayName", "Beach.jpg"}, {"kMDItemFSSize", 1572864}}}});
        // Plain text: the brackets stay.
        QCOMPARE(view()->valueForLabel("Title"), QStringLiteral("<b>x</b>"));
        // 1572864 bytes divided by 1024 * 1024 is 1.5, so the megabyte is the binary one.
        QCOMPARE(view()->valueForLabel("Size"), QStringLiteral("3000 x 2000 pixels\n1.5 MB"));
        // The empty keyword is dropped without leaving a stray comma, and _Favorite_ loses its
        // underscores.
        QCOMPARE(view()->valueForLabel("Keywords"), QStringLiteral("Holiday, Favorite"));
        QCOMPARE(view()->valueForLabel("Ranking"), QStringLiteral("★★★☆☆"));
        QCOMPARE(view()->valueForLabel("Camera"), QStringLiteral("Pocket 7"));
        QCOMPARE(view()->valueForLabel("Focal Length"), QStringLiteral("35 mm"));
        // ISO arrives as a list, and its value is shown as a plain number.
        QCOMPARE(view()->valueForLabel("ISO"), QStringLiteral("200"));
        QVERIFY(!view()->hasRow("Print Size"));
        m_info->window()->grab().save(shotsDir() + QStringLiteral("/browser-info-panel.png"));
    }

    void longKeywordsWrapAndTheWindowGrowsDownwards()
    {
        // One short keyword gives the geometry to compare with.
        m_info->showWindowWithInfo(QVariantMap{{"Keywords", QStringList{"Holiday"}}});
        const QRect before = m_info->window()->geometry();
        QStringList many;
        // Thirty names of 8 or 9 characters come to 260 characters even before separators, far too
        // long for one line of the panel.
        for (int i = 0; i < 30; ++i)
            many << QStringLiteral("Keyword%1").arg(i);
        m_info->showWindowWithInfo(QVariantMap{{"Keywords", many}});
        const QRect after = m_info->window()->geometry();
        // The top edge must stay put, so the extra height has to appear at the bottom.
        QCOMPARE(after.top(), before.top());
        QVERIFY(after.height() > before.height() + 40);
        for (const auto &cell : view()->cells()) {
            if (cell->labelText() == QLatin1String("Keywords"))
                QVERIFY(cell->infoLineCount() > 3);
        }
    }

    void printRowsFollowTheirPrint()
    {
        const LMPrintPtr print = makePrint();
        m_info->showWindowWithInfo(QVariantMap{{"Print", QVariant::fromValue(print)}});
        QCOMPARE(view()->valueForLabel("Print Size"), QStringLiteral("150 x 100 mm"));
        QCOMPARE(view()->valueForLabel("Cut"), QStringLiteral("Fit"));
        QCOMPARE(view()->valueForLabel("Optimization"), QStringLiteral("Yes"));
        m_info->window()->grab().save(shotsDir() + QStringLiteral("/browser-info-panel-print.png"));
        // Another print's change leaves the rows; the shown print's change rebuilds them.
        QVariantMap user = print->printInfo()->userInfo();
        // Edits a copy of the map and sets it back. The rows still have to say Fit after that, so
        // setting the data alone must not refresh the panel.
        user.insert("title", QStringLiteral("Crop"));
        print->printInfo()->setUserInfo(user);
        const LMPrintPtr other = makePrint();
        // The print shown already holds Crop by now, so a panel that ignored the sender and
        // rebuilt its rows would show it here. The comparison follows directly, without waiting
        // for events.
        NotificationCenter::defaultCenter()->post(QStringLiteral("LMPrintInfoChanged"), other.get());
        QCOMPARE(view()->valueForLabel("Cut"), QStringLiteral("Fit"));
        NotificationCenter::defaultCenter()->post(QStringLiteral("LMPrintInfoChanged"), print.get());
        QCOMPARE(view()->valueForLabel("Cut"), QStringLiteral("Crop"));
    }

    void closeButtonAndEscape()
    {
        m_info->showWindowWithInfo(QVariantMap());
        QWidget *content = m_info->window()->findChild<LMHUDContentView *>();
        QVERIFY(content);
        const QPoint button = static_cast<LMHUDContentView *>(content)->closeButtonRect().center();
        // Pressing on the button and letting go elsewhere must not close the panel; only a press
        // and release that are both on the button do.
        QTest::mousePress(content, Qt::LeftButton, {}, button);
        QTest::mouseRelease(content, Qt::LeftButton, {}, button + QPoint(40, 60));
        QVERIFY(m_info->isVisible());
        QTest::mousePress(content, Qt::LeftButton, {}, button);
        QTest::mouseRelease(content, Qt::LeftButton, {}, button);
        QVERIFY(!m_info->isVisible());
        // Shown again because the button has just closed it, and Escape needs an open panel to act
        // on.
        m_info->showWindowWithInfo(QVariantMap());
        QTest::keyClick(m_info->window(), Qt::Key_Escape);
        QVERIFY(!m_info->isVisible());
    }

    void panelFollowsTheParentWindowNamedBeforeOrAfterItIsMade()
    {
        QWidget mainWindow;
        // Named before the panel exists (the start-up): the panel made later floats over it.
        delete m_info->window();
        m_info->setParentWindow(&mainWindow);
        QCOMPARE(m_info->window()->parentWidget(), &mainWindow);
        // Named while the panel shows: it moves over, keeping what it shows.
        m_info->showWindowWithInfo(QVariantMap{{"Caption", "Beach 2"}, {"Meta", QVariantMap{{"kMDItemDisplayName", "Beach.jpg"}}}});
        // Besides testing the move, this frees the panel from mainWindow, which would otherwise
        // delete it as a child at the end of this function.
        m_info->setParentWindow(nullptr);
        QCOMPARE(m_info->window()->parentWidget(), nullptr);
        QCOMPARE(view()->valueForLabel("Title"), QStringLiteral("Beach 2"));
    }

    void contextMenuOffersThePhotoLibraryOnlyForItsPictures()
    {
        // No file exists at this path; the menu is built all the same.
        const std::shared_ptr<BRImage> image = BRImage::create(QStringLiteral("/nowhere/Beach.jpg"));
        // The caller owns the menu it is given, hence the unique_ptr.
        std::unique_ptr<QMenu> menu(LMImageInfoWindowController::infoMenuForImage(image));
        QStringList titles;
        for (QAction *item : menu->actions())
            titles << item->text();
        // The whole list is compared, so an entry for the photo library would fail the test as an
        // extra item.
        QCOMPARE(titles, (QStringList{"Show Photo Info", "Show Original File", "Open With Default Application"}));
    }
};

QTEST_MAIN(tst_LMImageInfoWindowController)
#include "tst_LMImageInfoWindowController.moc"
