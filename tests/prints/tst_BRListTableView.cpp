// The product table and picture view towards the user: which keys and
// clicks open a row, and where drops and pastes go.
#include <QtTest>

#include <QMimeData>
#include <QStringListModel>

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "prints/BRListTableView.h"
#include "prints/BRProductImageView.h"

namespace {

// Serves both the table and the picture view, which report to the same interface. It notes who
// pasted and what was dropped, and its answer lets a test refuse a drop.
class RecordingDelegate : public BRListTableViewDelegate
{
public:
    bool listTableViewReceivedPaste(QObject *sender) override
    {
        pastes << sender;
        return true;
    }
    bool listTableViewReceivedDrag(const QMimeData *data) override
    {
        // Keeps the property list as XML text, so tests look for a path inside it instead of
        // comparing the whole string.
        drops << QString::fromUtf8(data->data(BRListTableView::PasteboardType));
        return answer;
    }
    QList<QObject *> pastes;
    QStringList drops;
    bool answer = true;
};

// The caller owns the result. Drag events hold just a pointer to it, so it must outlive the events
// sent with it. The path is mere text; no such file is created here.
QMimeData *picturePaths()
{
    auto *data = new QMimeData;
    data->setData(BRListTableView::PasteboardType, PropertyList::toXml(QVariant(QStringList{"/tmp/a.jpg"})));
    return data;
}

} // namespace

class tst_BRListTableView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of a
    // data-driven one, so a row starts with a new table and a count of 0.
    void init();
    void cleanup();
    void keysThatOpen_data();
    void keysThatOpen();
    void doubleClickOpens();
    void dropSelectsTheRowUnderThePointer();
    void dropBetweenRowsTakesNothing();
    void fileDropsAreTaken();
    void pasteGoesToTheDelegate();
    void fitEnlargesAsWellAsReduces_data();
    void fitEnlargesAsWellAsReduces();
    void pictureViewTakesPicturePathsOnly();

private:
    int posts() const { return m_posts; }

    // Owns the table, which in turn owns the model; both raw pointers below are valid only from
    // init() to cleanup().
    std::unique_ptr<QWidget> m_window;
    BRListTableView *m_table = nullptr;
    QStringListModel *m_model = nullptr;
    RecordingDelegate m_delegate;
    int m_posts = 0;
    // Identifies this test's registration at the notification centre, so cleanup() can remove it.
    QObject m_observer;
};

void tst_BRListTableView::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(300, 400);
    m_table = new BRListTableView(m_window.get());
    // The window has no layout, so the table needs its size set by hand.
    m_table->resize(300, 400);
    m_model = new QStringListModel({"one", "two", "three"}, m_table);
    m_table->setModel(m_model);
    m_table->setListDelegate(&m_delegate);
    // Assigns into the same object, so the pointer just given to the table stays valid while old
    // records and a refused answer are cleared.
    m_delegate = RecordingDelegate();
    m_posts = 0;
    NotificationCenter::defaultCenter()->addObserver(&m_observer, BRListTableView::DoubleClickNotification,
                                                     [this](const Notification &note) {
                                                         // A failed QVERIFY returns from this lambda only,
                                                         // before the count goes up, so a post with an object
                                                         // or user info is also missing from posts().
                                                         QVERIFY(!note.object);
                                                         QVERIFY(note.userInfo.isEmpty());
                                                         ++m_posts;
                                                     });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_table->setFocus();
    // Gives the keys a row to act on. It also selects that row, which the drop tests rely on to
    // see the selection change.
    m_table->setCurrentIndex(m_model->index(0, 0));
}

void tst_BRListTableView::cleanup()
{
    // The notification centre is shared and outlives the test, so the observer is taken out here
    // before init() adds it again.
    NotificationCenter::defaultCenter()->removeObserver(&m_observer);
    m_window.reset();
}

// Return, Space and the right arrow open a row, and Shift does not prevent it. The keypad's Enter
// has a key code of its own and opens nothing, nor do the left and down arrows.
void tst_BRListTableView::keysThatOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
    QTest::newRow("right arrow") << int(Qt::Key_Right) << int(Qt::NoModifier) << 1;
    QTest::newRow("shift and Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
    QTest::newRow("left arrow") << int(Qt::Key_Left) << int(Qt::NoModifier) << 0;
    QTest::newRow("down arrow") << int(Qt::Key_Down) << int(Qt::NoModifier) << 0;
}

void tst_BRListTableView::keysThatOpen()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    // Sends press and release, so an expected count of 1 also shows that just one of the two
    // posts.
    QTest::keyClick(m_table, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(posts(), expected);
}

void tst_BRListTableView::doubleClickOpens()
{
    // The first click of a double click selects the row, the second opens it.
    const QPoint row = m_table->visualRect(m_model->index(1, 0)).center();
    // Item views take mouse events on their viewport, and visualRect() is in viewport coordinates
    // too.
    QTest::mouseClick(m_table->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(m_table->currentIndex().row(), 1);
    QCOMPARE(posts(), 0);
    QTest::mouseDClick(m_table->viewport(), Qt::LeftButton, {}, row);
    QCOMPARE(posts(), 1);
}

// Sends the enter, move and drop events a real drag would bring, all at the centre of the third
// row.
void tst_BRListTableView::dropSelectsTheRowUnderThePointer()
{
    std::unique_ptr<QMimeData> data(picturePaths());
    const QPoint row = m_table->visualRect(m_model->index(2, 0)).center();
    QDragEnterEvent enter(row, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(row, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(move.dropAction(), Qt::CopyAction);
    // Checked before the drop: the move alone has shifted the selection from the first row, set in
    // init(), to the third.
    QCOMPARE(m_table->selectionModel()->selectedRows(), QModelIndexList{m_model->index(2, 0)});
    QDropEvent drop(QPointF(row), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_delegate.drops.size(), 1);
    QVERIFY(m_delegate.drops.first().contains(QStringLiteral("/tmp/a.jpg")));
}

void tst_BRListTableView::dropBetweenRowsTakesNothing()
{
    std::unique_ptr<QMimeData> data(picturePaths());
    // A point 40 pixels under the last of three rows, still within the table but on no row.
    const QPoint below(20, m_table->visualRect(m_model->index(2, 0)).bottom() + 40);
    QDragEnterEvent enter(below, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &enter);
    QDragMoveEvent move(below, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &move);
    QVERIFY(!move.isAccepted());
    // The first row was selected in init(), so an empty selection means the drag has cleared it.
    QVERIFY(m_table->selectionModel()->selectedRows().isEmpty());
    // Text alone is no picture.
    QMimeData text;
    // The same path as in picturePaths(), but as plain text: the data's type decides, not its
    // content.
    text.setText(QStringLiteral("/tmp/a.jpg"));
    QDragEnterEvent textEnter(QPoint(20, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &textEnter);
    QVERIFY(!textEnter.isAccepted());
    // No drop event is sent in this test, so this shows that entering and moving alone hand
    // nothing to the delegate.
    QVERIFY(m_delegate.drops.isEmpty());
}

void tst_BRListTableView::fileDropsAreTaken()
{
    QMimeData files;
    // Files dragged in from outside arrive as URLs. A local one counts as a picture, while the web
    // address below does not, although both end in .jpg.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.jpg"))});
    QVERIFY(BRListTableView::carriesPictures(&files));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/b.jpg"))});
    QVERIFY(!BRListTableView::carriesPictures(&remote));
    // Only a copy is offered to the table.
    std::unique_ptr<QMimeData> data(picturePaths());
    // The data are the ones accepted in the other tests; the offered action is the sole
    // difference, so the refusal comes from it.
    QDragEnterEvent moveOnly(QPoint(20, 10), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(m_table->viewport(), &moveOnly);
    QVERIFY(!moveOnly.isAccepted());
}

void tst_BRListTableView::pasteGoesToTheDelegate()
{
    QTest::keyClick(m_table, Qt::Key_V, Qt::ControlModifier);
    // One call, with the table itself as sender. Nothing is put on the clipboard here, so the test
    // covers the forwarding and not the pasted content.
    QCOMPARE(m_delegate.pastes, QList<QObject *>{m_table});
    QCOMPARE(posts(), 0);
}

// The smaller of the two side ratios is the scale. For 20 x 10 in 100 x 100 it is min(5, 10) = 5,
// giving 100 x 50, and centring adds (100 - 50) / 2 = 25 to the top at 10, hence 35. For 1000 x
// 2000 it is 0.05, giving 50 x 100 at x = 25. Uncentred, the picture starts at the rectangle's own
// top left corner.
void tst_BRListTableView::fitEnlargesAsWellAsReduces_data()
{
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("centered");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("small picture enlarged, centred") << QSizeF(20, 10) << QRectF(10, 10, 100, 100) << true
                                                     << QRectF(10, 35, 100, 50);
    QTest::newRow("large picture reduced, centred") << QSizeF(1000, 2000) << QRectF(0, 0, 100, 100) << true
                                                    << QRectF(25, 0, 50, 100);
    QTest::newRow("at the origin") << QSizeF(20, 10) << QRectF(10, 10, 100, 100) << false << QRectF(10, 10, 100, 50);
}

void tst_BRListTableView::fitEnlargesAsWellAsReduces()
{
    QFETCH(QSizeF, image);
    QFETCH(QRectF, rect);
    QFETCH(bool, centered);
    QFETCH(QRectF, expected);
    QCOMPARE(BRProductImageView::targetRectForImage(image, rect, centered), expected);
}

void tst_BRListTableView::pictureViewTakesPicturePathsOnly()
{
    BRProductImageView view;
    view.resize(200, 150);
    view.setProductDisplay(&m_delegate);
    std::unique_ptr<QMimeData> data(picturePaths());
    // Sent before setupDrag(), so nothing may reach the delegate even though the data are right.
    QDropEvent early(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &early);
    QVERIFY(m_delegate.drops.isEmpty());
    view.setupDrag();
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(m_delegate.drops.size(), 1);
    // The view passes the delegate's answer on: the same drop is now left unaccepted, which tells
    // the drag's source that it was not taken.
    m_delegate.answer = false;
    QDropEvent refused(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(&view, &refused);
    QVERIFY(!refused.isAccepted());
    // The picture is fitted into the board less 10 on each side, 7 higher.
    QImage picture(40, 20, QImage::Format_RGB32);
    view.setImage(picture);
    // The board of 200 x 150 leaves 180 x 130. The scale is min(180 / 40, 130 / 20) = 4.5, so the
    // picture becomes 180 x 90. Centred, its top is 10 + (130 - 90) / 2 = 30, and 7 higher makes
    // 23.
    QCOMPARE(view.pictureRect(), QRectF(10, 23, 180, 90));
}

// The test class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(tst_BRListTableView)
#include "tst_BRListTableView.moc"
