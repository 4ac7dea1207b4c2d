// The second product editor's screens on the demo edition in English and
// German: the loading screen, the desk calendar with its page list and
// options, collage mode, the Softcover book with the styles drawer open and
// the text panel over the cover's title.
#include <QtTest>

#include <QLabel>
#include <QListWidget>

#include "editors/LMProductDesignView.h"
#include "editors/LMProductTypeWriter.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMStylesController.h"

#include "ProductEditor2Demo.h"

using namespace producteditor2demo;

// Walks the second product editor through its screens once per language and saves a picture at
// each stop, checking on the way that the editor has reached the state to be shown. The calendar
// comes first, from its loading screen to collage mode, then the book with its styles drawer and
// text panel. Each step builds on the one before, so the order within screens() is fixed. Each row
// gives five pictures, told apart by the language suffix, such as editor2-loading-en and
// editor2-loading-de.
class tst_ProductEditor2Screenshots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("producteditor2shots")); }
    // Runs after each language row, even a failed one, so the next start() begins with no shared
    // book file service and a stopped window.
    void cleanup()
    {
        BRBookFileService::setShared(nullptr);
        m_window.stop();
    }
    void screens_data();
    void screens();

private:
    ScriptedPanels *start(const QString &language) { return producteditor2demo::start(m_window, language); }
    LMProductEditor *editor() const { return m_window.controller->productEditor(); }
    bool open(const BRProductPtr &product) { return producteditor2demo::open(m_window, product); }

    DemoLabWindow m_window;
};

void tst_ProductEditor2Screenshots::screens_data()
{
    // The language goes to start(), the suffix ends the picture names, and the last column is the
    // exact label text expected while loading.
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("loading");
    QTest::newRow("English") << "English" << "en" << "Loading Editor…";
    QTest::newRow("German") << "de" << "de" << "Editor wird geladen…";
}

void tst_ProductEditor2Screenshots::screens()
{
    QFETCH(QString, language);
    QFETCH(QString, suffix);
    QFETCH(QString, loading);
    start(language);
    QWidget *window = m_window.controller->mainWindow();
    const BRProductPtr desk = product(QStringLiteral("Calendars.DeskCalendar"));
    // Called directly instead of through open(), so the loading screen can be checked and saved
    // before the wait below lets the editor finish.
    QVERIFY(!m_window.controller->showEditorForProduct(desk));
    LMProductEditor *e = editor();
    QCOMPARE(e->centerLoadingView()->findChild<QLabel *>()->text(), loading);
    m_window.save(window, QStringLiteral("editor2-loading-") + suffix);
    QVERIFY(QTest::qWaitFor([e] { return !e->isLoading(); }, 30000));
    m_window.save(window, QStringLiteral("editor2-calendar-") + suffix);
    e->collageCreator()->setUseCollageMode(true);
    // The zoom arrives with a delay; saving earlier could catch the design before it has grown to
    // 2.0.
    QTRY_COMPARE(double(e->designView()->zoom()), 2.0);
    m_window.save(window, QStringLiteral("editor2-collage-") + suffix);

    QTest::mouseClick(e->backButton(), Qt::LeftButton);

    QVERIFY(open(product(QStringLiteral("PhotoBooks.Softcover"))));
    // The drawer is opened only once there are styles to show in it.
    QTRY_VERIFY(e->stylesController()->hasStyles());
    e->listView()->setCurrentRow(1);
    e->splitViewClickedDividerDouble(e->topSplitter(), false);
    // Waits for the drawer's full height, so the picture doesn't show it half open.
    QTRY_COMPARE(e->topView()->height(), LMProductEditor::StylesHeight);
    m_window.save(window, QStringLiteral("editor2-book-styles-") + suffix);

    // The text panel over the title of the cover.
    e->listView()->setCurrentRow(0);
    const BRDElementList labels = e->designView()->rootElement()->childrenWithType(BRDElement::LabelType, true);
    QVERIFY(!labels.isEmpty());
    e->designView()->selectElement(labels.first());
    // Hands the double click straight to the editor, with no mouse position to work out on the
    // zoomed page.
    e->doubleClickedElement(*e->designView(), labels.first());
    QTRY_VERIFY(e->textPanelController()->panel()->isVisible());
    m_window.save(e->textPanelController()->panel(), QStringLiteral("editor2-textpanel-") + suffix);
    QTest::mouseClick(e->textPanelController()->cancelButton(), Qt::LeftButton);
    // Checked without waiting: Cancel must hide the panel before the click returns.
    QVERIFY(!e->textPanelController()->panel()->isVisible());
}

QTEST_MAIN(tst_ProductEditor2Screenshots)
#include "tst_ProductEditor2Screenshots.moc"
