// The styles drawer under the demo book's first spread, in each language of
// the demo edition: every tab with a selected cell, the context menu and the
// warning of a double-sided layout on the last page, grabbed under
// build/screenshots/ to be looked at.
#include <QtTest>

#include <QMenu>
#include <QScrollArea>

#include "app/GrabbingPresenter.h"
#include "documents/DocumentsTestSupport.h"

#include "chrome/LMButtonsController.h"
#include "core/LMLocale.h"
#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "designview/BRDView.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMImageList.h"
#include "layouts/LMLayoutApplier.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMStylesDesignView.h"
#include "layouts/LMStylesDrawer.h"
#include "layouts/LazyArray.h"
#include "model/protocol/LMProductModel.h"

namespace {

// Keeps the selected side in a field instead of deriving it from the selection, so the test can
// set it without a click. Selecting an element that is no print element clears it to null.
class ScreenshotStylesView : public BRDView, public LMStylesDesignView
{
public:
    BRDView *designView() override { return this; }
    std::shared_ptr<BRDPrintElement> selectedPrintDef() const override { return printDef; }
    void selectPrintDef(const BRDElementPtr &side) override { printDef = std::dynamic_pointer_cast<BRDPrintElement>(side); }
    void selectElementInDef(const BRDElementPtr &) override {}
    std::shared_ptr<BRDPrintElement> printDef;
};

} // namespace

class tst_StylesScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawer_data();
    void drawer();

private:
    QString m_folder;
};

void tst_StylesScreenshots::initTestCase()
{
    // The pictures go beside the bundle: a bundle at /build/Edition gives /build/screenshots.
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

// The value chosen here sets the locale, becomes part of each file name and decides which warning
// title is expected at the end.
void tst_StylesScreenshots::drawer_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_StylesScreenshots::drawer()
{
    QFETCH(QString, language);
    // Set before the edition, the book and the drawer are made, so that whatever text they build
    // is in this row's language.
    LMLocale::resetForTests({language});
    documentstest::DemoEdition edition;
    DecoInventoryController::resetForTests();
    LMStylesController::resetForTests();
    // Declared before the book, so the folder with its pictures outlives it.
    QTemporaryDir pictures;
    const BRBookPtr book = documentstest::demoBook(pictures.path(), 3);
    QVERIFY(book);
    const BRDElementPtr spread = book->pages().at(1);

    QWidget window;
    window.resize(760, 520);
    // The window owns the view and the drawer and deletes them. It is declared after the book, so
    // both are gone before the book is.
    auto *view = new ScreenshotStylesView;
    view->setParent(&window);
    view->setGeometry(0, 0, 760, 380);
    view->setRootElement(spread);
    // The drawer asks the view for the selected side, so one is set before the drawer is
    // connected.
    view->printDef = std::dynamic_pointer_cast<BRDPrintElement>(spread->childrenWithType(BRDElement::PrintType, false).first());
    auto *drawer = new LMStylesDrawer(&window);
    drawer->setGeometry(0, 380, 760, 140);
    LMStylesController *styles = drawer->controller();
    styles->setDesignView(view);
    styles->setProduct(LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath));
    styles->setBook(book);
    styles->setDesign({QVariantMap{{QStringLiteral("pageDef"), QVariant::fromValue(spread)}}});
    window.show();
    // Clicks and grabs wait until the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QVariantList tabs = drawer->tabsController()->arrangedObjects();
    QCOMPARE(tabs.size(), 4);
    for (int index = 0; index < tabs.size(); ++index) {
        drawer->tabsController()->setSelectionIndexes({index});
        const QString name = tabs.at(index).toMap().value(QStringLiteral("name")).toString();
        QVERIFY(!drawer->strip()->images().isEmpty());
        // One and a half cell widths is the middle of the second cell: x = 120 for cells 80 wide.
        // The click leaves it selected for the grab.
        QTest::mouseClick(drawer->strip(), Qt::LeftButton, {}, QPoint(int(drawer->strip()->cellWidth() * 1.5), 40));
        // Lets pending updates run, so that the grab shows the new selection.
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(m_folder + QStringLiteral("/styles-%1-%2.png").arg(language, name)));
        // The context menu is grabbed on this tab alone, which makes one menu picture per
        // language.
        if (name == LMStylesController::BackgroundsList) {
            QTest::mouseClick(drawer->strip(), Qt::RightButton, {}, QPoint(int(drawer->strip()->cellWidth() * 1.5), 40));
            QMenu *menu = drawer->strip()->findChild<QMenu *>();
            QVERIFY(menu);
            // The menu may appear only after some events have run, hence the repeated check.
            QTRY_VERIFY(menu->isVisible());
            QVERIFY(menu->grab().save(m_folder + QStringLiteral("/styles-%1-menu.png").arg(language)));
            // An open popup would catch the clicks meant for the next tab.
            menu->close();
        }
    }

    // A double-sided layout on the last page, which has one side only.
    GrabbingPresenter alerts(m_folder);
    // Set before the layout is applied, since the warning is raised during that call.
    alerts.name = QStringLiteral("styles-%1-warning").arg(language);
    const BRDElementPtr last = book->pages().last();
    const auto lastSide = std::dynamic_pointer_cast<BRDPrintElement>(last->childrenWithType(BRDElement::PrintType, false).first());
    const std::shared_ptr<LazyArray> layouts = book->resourceManager()->layouts();
    BRDPrintElementPtr doubleSided;
    // Stops at the first double-sided layout, so later entries are not fetched. An entry that is
    // no print element casts to null and is skipped.
    for (int index = 0; index < layouts->count() && !doubleSided; ++index) {
        const auto layout = std::dynamic_pointer_cast<BRDPrintElement>(layouts->at(index));
        if (layout && layout->isDoubleSided())
            doubleSided = std::static_pointer_cast<BRDPrintElement>(layout->copy());
    }
    QVERIFY(doubleSided);
    LMLayoutApplier applier(book.get(), nullptr, {});
    // The layout must be refused, and the customer told exactly once, under a title in the row's
    // language.
    QVERIFY(!applier.applyLayout(doubleSided, lastSide));
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, language == QLatin1String("de") ? QStringLiteral("Warnung") : QStringLiteral("Warning"));
    // A failed check returns before this line, but the next row sets its own language first
    // anyway.
    LMLocale::resetForTests();
}

QTEST_MAIN(tst_StylesScreenshots)
#include "tst_StylesScreenshots.moc"
