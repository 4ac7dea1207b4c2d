/*
 * Drives LMDocumentPanel, a QFileDialog, over a real temporary folder tree and checks which path
 * it reports. The tree holds a package (a folder named like a document), an ordinary folder and a
 * loose document file. Two tests double-click in the visible file list and must wait for the file
 * system model to fill; the others select by name and call accept() directly. The save test also
 * installs a scripted alert presenter, which has to be in place before the panel asks its
 * question.
 */
#include <QtTest>

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTemporaryDir>

#include "app/LMDocumentPanel.h"
#include "helpers/LMAlertPresenter.h"
#include "support/TestSupport.h"

namespace {

const QStringList kDocumentTypes{QStringLiteral("tms_pb"), QStringLiteral("pbf"), QStringLiteral("vkt"),
                                 QStringLiteral("vktp")};

// Makes itself the shared presenter for as long as it lives and clears the shared pointer at the
// end, without restoring an earlier one. Create it before the panel, so that it is destroyed after
// it.
class ScriptedAlerts : public LMAlertPresenter
{
public:
    explicit ScriptedAlerts(LMAlertButton answer) : answer(answer) { setShared(this); }
    ~ScriptedAlerts() override { setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        // Keeping each alert lets a test count the questions as well as read their button titles.
        shown.append(alert);
        return answer;
    }
    LMAlertButton answer;
    QList<LMAlert> shown;
};

// The panel's file list as the customer sees it (list or detail view, whichever shows).
QAbstractItemView *visibleView(QFileDialog &panel)
{
    // A file dialog holds several item views, such as the sidebar, so visibility alone is not
    // enough. The cast needs the QFileSystemModel to be the view's own model; with a proxy in
    // between, this would find nothing.
    for (QAbstractItemView *view : panel.findChildren<QAbstractItemView *>())
        if (view->isVisible() && qobject_cast<QFileSystemModel *>(view->model()))
            return view;
    return nullptr;
}

QModelIndex indexNamed(QAbstractItemView *view, const QString &name)
{
    // Callers poll while the panel is still coming up, so a null view gives an invalid index, the
    // same answer as a name not yet listed.
    if (!view)
        return {};
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

void doubleClick(QAbstractItemView *view, const QModelIndex &index)
{
    // visualRect is in viewport coordinates, which is why the clicks go to the viewport and not to
    // the view. The index must be valid, or the rectangle is empty.
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
}

} // namespace

class tst_LMDocumentPanel : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // Each test function gets its own folder, but the data rows of one function share it.
        // mkpath accepts a folder that already exists, so the second row can run the same setup.
        m_root = m_dir.path() + u'/' + QString::fromLatin1(QTest::currentTestFunction());
        QDir().mkpath(m_root + QStringLiteral("/Trip.pbf/Trip-Data"));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("/Trip.pbf/Trip.pbf"), "TMCr"));
        QDir().mkpath(m_root + QStringLiteral("/Holidays"));
        QVERIFY(testsupport::writeFile(m_root + QStringLiteral("/Loose.pbf"), "TMCr"));
    }

    void doubleClickedPackageIsOpenedNotEntered()
    {
        LMDocumentPanel panel(nullptr, QStringLiteral("Open Document"), kDocumentTypes, LMDocumentPanel::Open);
        panel.setDirectory(m_root);
        panel.resize(720, 460);
        panel.show();
        QAbstractItemView *view = nullptr;
        // The view is looked up again on each try, because which view shows can change while the
        // panel opens. When the wait succeeds, view holds the one that lists the package.
        QTRY_VERIFY_WITH_TIMEOUT((view = visibleView(panel)) && indexNamed(view, QStringLiteral("Trip.pbf")).isValid(),
                                 10000);
        // The picture is only for looking at: the result of save() is ignored, so an unwritable
        // folder does not fail the test.
        panel.grab().save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath()))
                              .filePath(QStringLiteral("document-open-panel.png")));
        doubleClick(view, indexNamed(view, QStringLiteral("Trip.pbf")));
        QTRY_COMPARE_WITH_TIMEOUT(panel.result(), int(QDialog::Accepted), 10000);
        // The chosen path is the package folder, not the file of the same name inside it.
        QCOMPARE(panel.chosenPath(), m_root + QStringLiteral("/Trip.pbf"));
    }

    void ordinaryFolderIsEntered()
    {
        LMDocumentPanel panel(nullptr, QStringLiteral("Open Document"), kDocumentTypes, LMDocumentPanel::Open);
        panel.setDirectory(m_root);
        panel.show();
        QAbstractItemView *view = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((view = visibleView(panel)) && indexNamed(view, QStringLiteral("Holidays")).isValid(),
                                 10000);
        doubleClick(view, indexNamed(view, QStringLiteral("Holidays")));
        QTRY_COMPARE_WITH_TIMEOUT(panel.directory().absolutePath(), m_root + QStringLiteral("/Holidays"), 10000);
        // Entering a folder must neither close the panel nor leave a chosen path behind.
        QVERIFY(panel.isVisible());
        QVERIFY(panel.chosenPath().isEmpty());
    }

    void selectedPackageOpens()
    {
        LMDocumentPanel panel(nullptr, QStringLiteral("Open Document"), kDocumentTypes, LMDocumentPanel::Open);
        panel.setDirectory(m_root);
        panel.show();
        panel.selectFile(m_root + QStringLiteral("/Trip.pbf"));
        panel.accept();
        // Nothing waits here, so accept() has to settle the result before it returns.
        QCOMPARE(panel.result(), int(QDialog::Accepted));
        QCOMPARE(panel.chosenPath(), m_root + QStringLiteral("/Trip.pbf"));
    }

    void plainFileOpens()
    {
        LMDocumentPanel panel(nullptr, QStringLiteral("Open Document"), kDocumentTypes, LMDocumentPanel::Open);
        panel.setDirectory(m_root);
        panel.show();
        panel.selectFile(m_root + QStringLiteral("/Loose.pbf"));
        panel.accept();
        QCOMPARE(panel.result(), int(QDialog::Accepted));
        QCOMPARE(panel.chosenPath(), m_root + QStringLiteral("/Loose.pbf"));
    }

    void savingOverAPackageAsksOnce_data()
    {
        QTest::addColumn<LMAlertButton>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replace") << LMAlertButton::Default << true;
        QTest::newRow("cancel") << LMAlertButton::Alternate << false;
    }
    void savingOverAPackageAsksOnce()
    {
        QFETCH(LMAlertButton, answer);
        QFETCH(bool, replaced);
        ScriptedAlerts alerts(answer);
        LMDocumentPanel panel(nullptr, QStringLiteral("Save Photobook"), {QStringLiteral("pbf")},
                              LMDocumentPanel::Save);
        panel.setDirectory(m_root);
        panel.show();
        // The name has no extension; the panel must add ".pbf" before it can notice that Trip.pbf
        // exists.
        panel.selectFile(QStringLiteral("Trip"));
        panel.accept();
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().defaultButton, QStringLiteral("Replace"));
        QCOMPARE(panel.result() == QDialog::Accepted, replaced);
        QCOMPARE(panel.chosenPath(), replaced ? m_root + QStringLiteral("/Trip.pbf") : QString());
        // Whatever the answer, the panel must not have entered the package as if it were an
        // ordinary folder.
        QCOMPARE(panel.directory().absolutePath(), m_root);
    }

private:
    QTemporaryDir m_dir;
    QString m_root;
};

// The panel is a widget, so this needs the full application object, not the guiless one.
QTEST_MAIN(tst_LMDocumentPanel)
#include "tst_LMDocumentPanel.moc"
