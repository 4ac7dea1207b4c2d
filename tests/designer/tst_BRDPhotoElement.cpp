/*
 * Checks how a photo resolves its picture path, fits and pans inside a frame, merges, copies
 * itself and chooses a preview size. Before the first test a small bundle with pictures and a
 * checksum list is written to a temporary folder and made the main bundle, so "{Data}" paths
 * resolve there. A presenter that records alerts and a hook that records terminations are
 * installed before each test and removed after it. This lets the damaged-file tests watch an alert
 * and a program end without a dialog or a real exit.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "helpers/ErrorObserver.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMFileCrypter.h"
#include "platform/Bundle.h"
#include "platform/MainThread.h"
#include "support/TestSupport.h"

namespace {

// Records the alerts it is asked to show and the thread that asked.
class RecordingPresenter : public LMAlertPresenter
{
public:
    // Answers at once with the default button, so no dialog waits for a user. The thread is noted
    // per call, which keeps both lists the same length.
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        onMainThread.append(platform::isMainThread());
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
    QList<bool> onMainThread;
};

// The pixel size is given by hand, so the fitting tests calculate with known numbers instead of a
// file's contents. The photo is attached before its path and size are set, and the caller has to
// hold on to the frame.
BRDPhotoElementPtr photoIn(const std::shared_ptr<BRDPictureElement> &frame, QSizeF pixels)
{
    BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    photo->setImagePath(QStringLiteral("/pictures/p.jpg"), false);
    photo->setDisplayImageSize(pixels);
    return photo;
}

// A centre at half the size puts the frame's top left corner at 0,0. A frame of 100 by 100 gets
// the centre 50,50, which the expected photo centres below build on.
std::shared_ptr<BRDPictureElement> frameOfSize(QSizeF size)
{
    auto frame = BRDPictureElement::create();
    frame->setCenter(QPointF(size.width() / 2, size.height() / 2));
    frame->setSize(size);
    return frame;
}

// The expected values are rounded thirds, such as 133.33 for 400 / 3, so an exact comparison would
// fail.
bool near(double a, double b)
{
    return qAbs(a - b) < 0.01;
}

} // namespace

class tst_BRDPhotoElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newPhotoDefaults();
    void bareNameOfAResource();
    void missingSavedBackground_data();
    void missingSavedBackground();
    void damagedResourceAlertsOnTheMainThreadThenEnds();
    void damagedResourceEndsTheEventLoopWithItsStatus();
    void fittingCoversTheFrame();
    void panningNeverUncoversTheFrame();
    void rotationInQuarterTurns();
    void merging();
    void attachingSetsTheFrameZoom();
    void copyKeepsThePicture_data();
    void copyKeepsThePicture();
    void validImagePath_data();
    void validImagePath();
    void neededPreviewSize_data();
    void neededPreviewSize();
    void previewOfABackgroundLoadsAtOnce();
    void visibleImageIsTheFramedPart();

private:
    // The main bundle path points into this folder, which is deleted with the test object, so it
    // has to be a member and not a local of initTestCase.
    QTemporaryDir m_bundle;
    RecordingPresenter m_presenter;
    int m_terminations = 0;
    // Unlike the counter, the status and the two fields after the next are not reset before each
    // test. They mean something once m_terminations shows that the hook ran in the current test.
    int m_status = 0;
    bool m_terminatedOnMainThread = false;
    // Number of alerts already shown when the hook ran; 1 proves that the alert came before the
    // end.
    int m_alertsAtTermination = 0;
};

void tst_BRDPhotoElement::initTestCase()
{
    // An edition with two backgrounds, one of them damaged, and a replacement.
    const QString resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    QVERIFY(QDir().mkpath(resources + QStringLiteral("/Images/Backgrounds")));
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/Images/Backgrounds/good.jpg"), "good picture"));
    // The list below holds the checksum of "original picture" for this file, so its contents do
    // not match. For good.jpg text and checksum agree. new_sky.jpg has no entry, and the
    // replacement test still expects it to load without a termination.
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/Images/Backgrounds/bad.jpg"), "changed picture"));
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/Images/Backgrounds/new_sky.jpg"), "sky"));
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/stamp.png"), "stamp"));
    const QByteArray checksums = "MD5 (good.jpg) = " + cryptography::md5String("good picture").toLatin1()
                                 + "\nMD5 (bad.jpg) = " + cryptography::md5String("original picture").toLatin1() + "\n";
    QVERIFY(testsupport::writeFile(resources + QStringLiteral("/checksums.md5"), checksums));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
    // Comes after the list is written and the main bundle is switched, so checksums looked up from
    // here on belong to this bundle.
    cryptography::resetChecksumsForTests();
}

void tst_BRDPhotoElement::init()
{
    LMAlertPresenter::setShared(&m_presenter);
    m_presenter.alerts.clear();
    m_presenter.onMainThread.clear();
    m_terminations = 0;
    // Stands in for the end of the program: it counts the call and notes status, thread and alerts
    // so far, then returns. Because it returns, the code after the damaged picture keeps running
    // in the test.
    BRDPhotoElement::setTermination([this](int status) {
        ++m_terminations;
        m_status = status;
        m_terminatedOnMainThread = platform::isMainThread();
        m_alertsAtTermination = int(m_presenter.alerts.size());
    });
    ErrorObserver::sharedObserver()->clear();
}

// The presenter is a member and the hook captures this, so neither may stay installed beyond the
// test object. The replacement must go as well: the row "missing without replacement" runs right
// after the one that installs it and would otherwise find new_sky.jpg.
void tst_BRDPhotoElement::cleanup()
{
    LMAlertPresenter::setShared(nullptr);
    BRDPhotoElement::setTermination({});
    BRDPhotoElement::setBackgroundReplacement({});
}

void tst_BRDPhotoElement::newPhotoDefaults()
{
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    QCOMPARE(photo->type(), 8);
    QVERIFY(!photo->isRotatable());
    QVERIFY(photo->isEmpty());
    QVERIFY(!photo->isBackgroundImage());
    QVERIFY(photo->allPhotoElements().isEmpty());
    // A default QSizeF is -1 by -1, so this checks that a new photo sets its size to zero
    // explicitly.
    QCOMPARE(photo->displayImageSize(), QSizeF(0, 0));
}

void tst_BRDPhotoElement::bareNameOfAResource()
{
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setImagePath(QStringLiteral("stamp.png"), false);
    QCOMPARE(photo->imagePath(), Bundle::main().resourcePath() + QStringLiteral("/stamp.png"));
    // The full path is for loading; the storage path keeps the bare name, so what is stored does
    // not depend on where the bundle lies.
    QCOMPARE(photo->imagePathForStorage(), QStringLiteral("stamp.png"));

    const BRDPhotoElementPtr unknown = BRDPhotoElement::create();
    unknown->setImagePath(QStringLiteral("nowhere.png"), false);
    // A name that is no resource is left as it was given, without the resource folder in front.
    QCOMPARE(unknown->imagePath(), QStringLiteral("nowhere.png"));
}

void tst_BRDPhotoElement::missingSavedBackground_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("withReplacement");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("errors");
    // The stored path has backslashes and the expected one has slashes, so the separators are
    // converted along with "{Data}".
    QTest::newRow("present") << "{Data}\\Images\\Backgrounds\\good.jpg" << false << "/Images/Backgrounds/good.jpg" << 0;
    QTest::newRow("missing with replacement") << "{Data}/Images/Backgrounds/sky.jpg" << true
                                              << "/Images/Backgrounds/new_sky.jpg" << 0;
    // An empty picture stands for a cleared image path, and the one error is the report about the
    // lost background.
    QTest::newRow("missing without replacement") << "{Data}/Images/Backgrounds/sky.jpg" << false << "" << 1;
    // White.bmp is not in the test bundle either, yet it keeps its resolved path and raises no
    // error: this name is exempt from the missing-file handling.
    QTest::newRow("missing white") << "{Data}/Images/Backgrounds/White.bmp" << false << "/Images/Backgrounds/White.bmp" << 0;
}

void tst_BRDPhotoElement::missingSavedBackground()
{
    QFETCH(QString, stored);
    QFETCH(bool, withReplacement);
    QFETCH(QString, picture);
    QFETCH(int, errors);
    if (withReplacement) {
        // The answer is itself a "{Data}" path and is resolved like a stored one. For other names
        // it returns an empty string, meaning no replacement.
        BRDPhotoElement::setBackgroundReplacement([](const QString &missing) {
            return missing.endsWith(QLatin1String("sky.jpg")) ? QStringLiteral("{Data}/Images/Backgrounds/new_sky.jpg")
                                                              : QString();
        });
    }
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    // The flag goes first so that the photo already is a background when the path arrives.
    photo->setBackgroundImage(true);
    photo->setImagePath(stored, false);
    // The row without a picture must not get the resource folder as a prefix, or an empty path
    // would be compared with the folder itself.
    QCOMPARE(photo->imagePath(), picture.isEmpty() ? QString() : Bundle::main().resourcePath() + picture);
    QCOMPARE(ErrorObserver::sharedObserver()->errors().size(), errors);
    if (errors) {
        const Error error = ErrorObserver::sharedObserver()->errors().first();
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.code(), 5133);
        QCOMPARE(error.localizedDescription(), QStringLiteral("savedBackgroundNotFound"));
    }
    // A missing background is reported as an error at most; unlike a damaged one it does not end
    // the program.
    QCOMPARE(m_terminations, 0);
}

void tst_BRDPhotoElement::damagedResourceAlertsOnTheMainThreadThenEnds()
{
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    std::atomic<bool> finished{false};
    // Books load on a worker; the check happens there.
    std::thread worker([&] {
        photo->setImagePath(QStringLiteral("{Data}/Images/Backgrounds/bad.jpg"), false);
        finished = true;
    });
    // Waiting here keeps the main event loop turning, which the alert needs to reach the main
    // thread. Joining straight away would block that thread while the worker waits for it, and
    // neither would go on.
    QTRY_VERIFY(finished.load());
    worker.join();

    QCOMPARE(m_presenter.alerts.size(), 1);
    QCOMPARE(m_presenter.onMainThread, QList<bool>{true});
    const LMAlert alert = m_presenter.alerts.first();
    QCOMPARE(alert.title, QStringLiteral("The application can not start."));
    QCOMPARE(alert.message, QStringLiteral("One or more resource files have been corrupted. Please try to reinstall "
                                           "the application to ensure proper operation."));
    QCOMPARE(alert.defaultButton, QStringLiteral("Ok"));
    QCOMPARE(m_terminations, 1);
    QCOMPARE(m_status, -23);
    QVERIFY(m_terminatedOnMainThread);
    QCOMPARE(m_alertsAtTermination, 1);

    // A good resource passes without alert.
    photo->setImagePath(QStringLiteral("{Data}/Images/Backgrounds/good.jpg"), false);
    // Still the one alert from the damaged picture, as the list is not cleared in between.
    QCOMPARE(m_presenter.alerts.size(), 1);
}

// Without a test's hook the program ends through its event loop with the
// status, never from inside it (its threads would still run under the
// static destructors).
void tst_BRDPhotoElement::damagedResourceEndsTheEventLoopWithItsStatus()
{
    // init() has just installed the recording hook; it has to go so that the default way of ending
    // runs. The recording presenter stays, so the alert still opens no dialog.
    BRDPhotoElement::setTermination({});
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    // A timer of 0 fires once exec() below is running, so the exit request finds an event loop to
    // leave. Called directly, it would come before the loop had started.
    QTimer::singleShot(0, this, [photo] { photo->setImagePath(QStringLiteral("{Data}/Images/Backgrounds/bad.jpg"), false); });
    QCOMPARE(QCoreApplication::exec(), -23);
    QCOMPARE(m_presenter.alerts.size(), 1);
}

void tst_BRDPhotoElement::fittingCoversTheFrame()
{
    const auto frame = frameOfSize({100, 100});
    const BRDPhotoElementPtr photo = photoIn(frame, {400, 300});
    photo->fitInParent();
    // The larger of the two scales is used so that no gap remains: 100 / 400 is 0.25 and 100 / 300
    // is 0.333, which gives 133.33 by 100. The smaller one would leave the height at 75.
    QVERIFY(near(photo->size().width(), 133.33));
    QCOMPARE(photo->size().height(), 100.0);
    QCOMPARE(photo->center(), QPointF(50, 50));

    frame->setPhotoZoom(2.0f);
    photo->fitInParent();
    // Zoom multiplies the fitted size, 133.33 by 100 times 2, and the centre stays in the middle.
    QVERIFY(near(photo->size().width(), 266.67));
    QCOMPARE(photo->size().height(), 200.0);
    QCOMPARE(photo->center(), QPointF(50, 50));

    // A centre that would leave a gap is pulled back to the edge.
    photo->setCenter({150, 50});
    photo->fitInParent();
    // At a width of 266.67 the left edge touches 0 when the centre is at 133.33. A centre at 150
    // would leave a gap of 16.67 on the left.
    QVERIFY(near(photo->center().x(), 133.33));

    // Zoom 1.0 on the frame re-fits at once.
    frame->setPhotoZoom(1.0f);
    QCOMPARE(photo->size().height(), 100.0);
    // The photo is 133.33 wide again, so its centre can be at most 66.67; the old centre of 133.33
    // is pulled back to that limit.
    QVERIFY(near(photo->center().x(), 66.67));
}

void tst_BRDPhotoElement::panningNeverUncoversTheFrame()
{
    const auto frame = frameOfSize({100, 100});
    const BRDPhotoElementPtr photo = photoIn(frame, {400, 300});
    photo->fitInParent();
    frame->setEdited(false);
    photo->moveBy({10, 0});
    // The photo is 133.33 wide in a frame of 100, so its centre may move between 33.33 and 66.67.
    // A step from 50 to 60 stays inside and is taken in full.
    QVERIFY(near(photo->center().x(), 60));
    QVERIFY(photo->isEdited());
    photo->moveBy({100, 30});
    QVERIFY(near(photo->center().x(), 66.67)); // low x edge stops at 0
    QCOMPARE(photo->center().y(), 50.0);        // no room vertically
    photo->moveBy({-500, 0});
    QVERIFY(near(photo->center().x(), 33.33)); // high x edge stops at the frame's width

    const BRDPhotoElementPtr empty = BRDPhotoElement::create();
    frame->removeAllChildren();
    frame->addChild(empty);
    empty->moveBy({5, 5});
    // A photo without a picture has nothing to pan, so the move is ignored and the centre stays at
    // its start.
    QCOMPARE(empty->center(), QPointF(0, 0));
}

void tst_BRDPhotoElement::rotationInQuarterTurns()
{
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    for (int turn = 1; turn <= 4; ++turn) {
        photo->rotate90DegreesClockwise();
        // The fourth turn comes to 360 and has to wrap to 0, so the angle stays below 360.
        QCOMPARE(photo->rotationDegreesCW(), (turn * 90) % 360);
    }
    QVERIFY(photo->isEdited());
}

void tst_BRDPhotoElement::merging()
{
    const BRDPhotoElementPtr shown = BRDPhotoElement::create();
    shown->setImagePath(QStringLiteral("/p/shown.jpg"), false);
    // The photos get different centres and sizes, so each comparison below tells which of the two
    // supplied the value.
    shown->setCenter({20, 30});
    shown->setSize({60, 40});
    const BRDPhotoElementPtr emptyMoving = BRDPhotoElement::create();
    emptyMoving->setCenter({1, 1});
    emptyMoving->setSize({5, 5});

    // A moving photo without picture keeps the frame's picture with its place.
    BRDPhotoElementPtr merged = emptyMoving->mergeWithOtherPhotoElement(shown);
    QCOMPARE(merged->imagePath(), QStringLiteral("/p/shown.jpg"));
    QCOMPARE(merged->center(), QPointF(20, 30));
    QCOMPARE(merged->size(), QSizeF(60, 40));

    // A moving photo with a picture into an empty photo: a copy of the moving one.
    const BRDPhotoElementPtr moving = BRDPhotoElement::create();
    moving->setImagePath(QStringLiteral("/p/moving.jpg"), false);
    moving->setCenter({7, 8});
    merged = moving->mergeWithOtherPhotoElement(BRDPhotoElement::create());
    // The result must be a new object, so that later changes to the merged photo do not reach the
    // one being moved.
    QVERIFY(merged != moving);
    QCOMPARE(merged->imagePath(), QStringLiteral("/p/moving.jpg"));
    QCOMPARE(merged->center(), QPointF(7, 8));

    // Different pictures: the moving photo takes the frame's picture and place.
    merged = moving->mergeWithOtherPhotoElement(shown);
    QCOMPARE(merged->imagePath(), QStringLiteral("/p/shown.jpg"));
    QCOMPARE(merged->center(), QPointF(20, 30));

    // The same picture: the frame's photo at the moving photo's place.
    const BRDPhotoElementPtr twin = BRDPhotoElement::create();
    twin->setImagePath(QStringLiteral("/p/shown.jpg"), false);
    twin->setCenter({3, 4});
    twin->setSize({9, 9});
    merged = twin->mergeWithOtherPhotoElement(shown);
    // With equal paths the roles of the place are reversed: 3,4 comes from the moving photo, not
    // 20,30 from the one in the frame.
    QCOMPARE(merged->center(), QPointF(3, 4));
    QCOMPARE(merged->size(), QSizeF(9, 9));
}

void tst_BRDPhotoElement::attachingSetsTheFrameZoom()
{
    const auto frame = frameOfSize({100, 50});
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setSize({300, 100}); // wider than the frame: zoom by height
    frame->addChild(photo);
    // The photo's ratio is 3 and the frame's is 2, so height is the tighter side: 100 / 50 gives
    // 2.0. By width it would be 3.0 and the photo would leave a gap.
    QCOMPARE(frame->photoZoom(), 2.0f);
    QCOMPARE(photo->imageBoundsRect(), QRectF(0, 0, 100, 50));

    const auto other = frameOfSize({100, 50});
    other->setPhotoZoom(1.5f);
    const BRDPhotoElementPtr copy = std::static_pointer_cast<BRDPhotoElement>(photo->copy());
    QList<BRDPhotoElementPtr> photos{copy};
    other->setPhotoElements(photos, true);
    // The original with the same 300 by 100 size set the zoom to 2.0 when it was attached; the
    // copy passed in here must leave 1.5 alone.
    QCOMPARE(other->photoZoom(), 1.5f); // a fresh copy keeps the frame's zoom
}

void tst_BRDPhotoElement::copyKeepsThePicture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("storage");
    QTest::addColumn<bool>("binding");
    QTest::addColumn<QString>("picture");
    QTest::newRow("picture file") << "/p/a.jpg" << "pictures/a.jpg" << false << "/p/a.jpg";
    // A cover colour's picture is the edition's file, found whatever the separators;
    // a missing one is no background of the inventory: nothing replaces it, no error.
    const QString resources = Bundle::main().resourcePath();
    for (const char *name : {"blue", "missing"}) {
        const QString stored = QStringLiteral("{Data}\\Catalogue\\Books\\Softcover.tms_pb\\%1.jpg").arg(name);
        QTest::newRow(qPrintable(QStringLiteral("cover colour, %1").arg(name)))
            << stored << stored << true
            << resources + QStringLiteral("/Catalogue/Books/Softcover.tms_pb/%1.jpg").arg(name);
    }
}

void tst_BRDPhotoElement::copyKeepsThePicture()
{
    QFETCH(QString, path);
    QFETCH(QString, storage);
    QFETCH(bool, binding);
    QFETCH(QString, picture);
    ErrorObserver::sharedObserver()->clear();
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setBackgroundImage(true);
    // Both flags are set before the path, so the photo is already known as a binding picture when
    // the path of a missing file arrives and no error is raised.
    photo->setBindingImage(binding);
    photo->setImagePath(path, false);
    // Setting the image path also determines a storage path, as the bare name test shows, so the
    // explicit one has to follow it or it would be overwritten.
    photo->setImagePathForStorage(storage);
    photo->setUserInfo({{"colour", "red"}});
    photo->setDisplayImageSize({640, 480});
    photo->setCenter({5, 6});
    QCOMPARE(photo->imagePath(), picture);
    const auto copy = std::static_pointer_cast<BRDPhotoElement>(photo->copy());
    QCOMPARE(copy->imagePath(), picture);
    QCOMPARE(copy->imagePathForStorage(), storage);
    QVERIFY(copy->isBackgroundImage());
    QCOMPARE(copy->isBindingImage(), binding);
    QCOMPARE(copy->userInfo().value("colour"), QVariant("red"));
    QCOMPARE(copy->displayImageSize(), QSizeF(640, 480));
    QCOMPARE(copy->center(), QPointF(5, 6));
    QCOMPARE(copy->parent(), nullptr);
    // Checked after copying, so neither setting the path nor making the copy may report the
    // missing colour picture.
    QVERIFY(!ErrorObserver::sharedObserver()->hasErrors());
}

void tst_BRDPhotoElement::validImagePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::newRow("none") << "" << true;
    // Accepted by its file name, although the folder does not exist.
    QTest::newRow("white") << "/nowhere/White.bmp" << true;
    QTest::newRow("camera") << "ICA://12/34" << true;
    QTest::newRow("short") << "/ica" << false;
    QTest::newRow("missing file") << "/nowhere/a.jpg" << false;
}

void tst_BRDPhotoElement::validImagePath()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setImagePath(path, false);
    QCOMPARE(photo->validImagePath(), valid);
}

void tst_BRDPhotoElement::neededPreviewSize_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("needed");
    QTest::addColumn<bool>("delayed");
    QTest::newRow("150") << 150.0 << 1.0f << false << 180 << true;
    QTest::newRow("300") << 300.0 << 1.0f << false << 400 << true;
    QTest::newRow("500") << 500.0 << 1.0f << false << 1200 << true;
    // Zoom counts towards the need: the same 300 takes the 400 preview at zoom 1 and the 1200 one
    // at zoom 2.
    QTest::newRow("300 at zoom 2") << 300.0 << 2.0f << false << 1200 << true;
    QTest::newRow("no rectangle") << 0.0 << 1.0f << false << 400 << true;
    // A background takes the largest preview whatever the rectangle, and it is not delayed.
    QTest::newRow("background") << 100.0 << 1.0f << true << 1200 << false;
}

void tst_BRDPhotoElement::neededPreviewSize()
{
    QFETCH(double, side);
    QFETCH(float, zoom);
    QFETCH(bool, background);
    QFETCH(int, needed);
    QFETCH(bool, delayed);
    const auto frame = frameOfSize({100, 100});
    const BRDPhotoElementPtr photo = photoIn(frame, {400, 300});
    // Set after the photo is attached, because attaching can change the frame's zoom.
    frame->setPhotoZoom(zoom);
    photo->setBackgroundImage(background);
    // Starts as true, so the background row proves that the call writes false; the other rows show
    // that it leaves or sets true.
    bool loadDelayed = true;
    QCOMPARE(photo->neededSizeForRedrawRect(QRectF(0, 0, side, side / 2), loadDelayed), needed);
    QCOMPARE(loadDelayed, delayed);
}

void tst_BRDPhotoElement::previewOfABackgroundLoadsAtOnce()
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/wall.png");
    QImage wall(1600, 800, QImage::Format_RGB32);
    wall.fill(Qt::blue);
    QVERIFY(wall.save(path));
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setBackgroundImage(true);
    photo->setImagePath(path, false);
    const QImage preview = photo->imageWithUserInfo({{"synchron", true}});
    QVERIFY(!preview.isNull());
    // The 1600 by 800 picture is reduced so that its longer edge is 1200. The image size below
    // then follows the preview and not the file.
    QCOMPARE(qMax(preview.width(), preview.height()), 1200);
    QCOMPARE(photo->imageSize(), QSizeF(preview.size()));

    const BRDPhotoElementPtr empty = BRDPhotoElement::create();
    QVERIFY(!empty->image().isNull()); // the empty-photo placeholder
}

void tst_BRDPhotoElement::visibleImageIsTheFramedPart()
{
    QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/wide.png");
    QImage wide(400, 300, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 50; ++x) {
            wide.setPixel(x, y, qRgb(255, 0, 0));
            // Mirrors the red stripe: x from 0 to 49 paints columns 399 down to 350 green.
            wide.setPixel(399 - x, y, qRgb(0, 255, 0));
        }
    }
    QVERIFY(wide.save(path));
    const auto frame = frameOfSize({100, 100});
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    photo->setImagePath(path, false);
    photo->setDisplayImageSize({400, 300});
    photo->fitInParent();
    // Centred at zoom 1.0 the frame shows the middle 300 of 400 columns.
    const QImage visible = photo->visibleImage();
    QCOMPARE(visible.size(), QSize(300, 300));
    // The fit scale is 1/3, so the photo is 133.33 wide and 16.67 hangs over on each side, which
    // is 50 picture columns. The stripes are just that wide, so a blue corner shows that the cut
    // is neither shifted nor too wide.
    QCOMPARE(QColor(visible.pixel(0, 0)), QColor(Qt::blue));
    QCOMPARE(QColor(visible.pixel(299, 299)), QColor(Qt::blue));
    // The rectangle is in picture pixels, not in the frame's units: x is 50, not 16.67.
    const QRectF rect = photo->visibleImageRect();
    QVERIFY(near(rect.x(), 50) && near(rect.width(), 300) && near(rect.height(), 300));
}

QTEST_MAIN(tst_BRDPhotoElement)
#include "tst_BRDPhotoElement.moc"
