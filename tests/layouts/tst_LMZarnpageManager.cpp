/*
 * Checks how LMZarnpageManager decides whether the quillet can be used and how it takes part in
 * dropping pictures. init builds a demo edition, a book, a view on the first page after the cover
 * and a manager tied to that view; the tests then bind product, book and design and watch
 * availability, the stored switch and the signals. For the drop, a delegate passes the view's
 * question on to the manager, and the book is read afterwards. Preferences, image pool and use
 * tracker are shared state, so setup and cleanup keep a fixed order.
 */
#include "QuilletTestSupport.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/LMImageUseTracker.h"
#include "layouts/LMZarnpageManager.h"

#include <QSignalSpy>

using namespace designviewtest;
using namespace droptest;

namespace {
// The product editor's view asks the manager before pictures go in.
class ManagerDelegate : public RecordingDelegate
{
public:
    // Keeps a reference, so the manager must outlive the delegate. A local delegate in a test
    // meets this, as m_manager is reset in cleanup.
    explicit ManagerDelegate(LMZarnpageManager &manager) : m_manager(manager) {}
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override
    {
        return m_manager.designViewShouldAddImages(view, images, point, pastedTo, photoElements);
    }

private:
    LMZarnpageManager &m_manager;
};
} // namespace

class tst_LMZarnpageManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bindingsCarryTheirClasses_data();
    void bindingsCarryTheirClasses();
    void choosersLiveWhileProductAndBookAreBound();
    void notAvailableOnTheCover();
    void switchWritesTheSettingAndTellsObservers();
    void doubleSidedSidesUseTheSingleSidedChooser();
    void dropLaysOutWithoutCountingUses();

private:
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
    std::unique_ptr<ViewHarness> m_window;
    std::unique_ptr<LMZarnpageManager> m_manager;
    std::shared_ptr<BRProduct> m_product;
};

void tst_LMZarnpageManager::init()
{
    // The edition comes first, so that it is in place when the demo book and the product are
    // fetched below.
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    LMImageUseTracker::resetForTests();
    m_book = documentstest::demoBook(m_dir->path(), 0);
    // Stops here if there is no book, since the next line already asks it for its pages.
    QVERIFY(m_book);
    // Page 0 is the cover, so the view starts on page 1, where the quillet can be available.
    m_window = std::make_unique<ViewHarness>(m_book->pages().at(1), QSize(760, 420));
    m_manager = std::make_unique<LMZarnpageManager>();
    m_manager->setDesignView(m_window->view);
    m_product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath);
    // Turned on anew before each test, since switchWritesTheSettingAndTellsObservers changes the
    // stored value.
    BRPreferences::preferences()->setValue(true, BRPrefsDesignerViewUsesQuillet);
}

void tst_LMZarnpageManager::cleanup()
{
    // The window goes before the manager and the book it shows. The image pool outlives a test and
    // is emptied before the folder with the picture files is deleted; the edition, set up first,
    // goes last.
    m_window.reset();
    m_manager.reset();
    m_book.reset();
    BRImagePool::pool()->removeAllImagesForTests();
    m_dir.reset();
    m_edition.reset();
}

void tst_LMZarnpageManager::bindingsCarryTheirClasses_data()
{
    QTest::addColumn<QString>("binding");
    QTest::addColumn<QString>("valueClass");
    QTest::newRow("product") << "product" << "BRProduct";
    QTest::newRow("book") << "book" << "BRBook";
    QTest::newRow("available") << "quilletAvailable" << "NSNumber";
    QTest::newRow("switch") << "useQuillet" << "NSNumber";
    QTest::newRow("design") << "design" << "NSDictionary";
}

void tst_LMZarnpageManager::bindingsCarryTheirClasses()
{
    QFETCH(QString, binding);
    QFETCH(QString, valueClass);
    QCOMPARE(LMZarnpageManager::valueClassForBinding(binding), valueClass);
    if (binding != QLatin1String("design"))
        QVERIFY(m_manager->metaObject()->indexOfProperty(binding.toLatin1()) >= 0);
}

void tst_LMZarnpageManager::choosersLiveWhileProductAndBookAreBound()
{
    // A new manager is unavailable until awakeFromNib runs, and availability then comes without
    // product or book; the choosers load later, once both are set.
    QVERIFY(!m_manager->quilletAvailable());
    m_manager->awakeFromNib();
    QVERIFY(m_manager->quilletAvailable());
    m_manager->setBook(m_book);
    QVERIFY(!m_manager->isLoaded());
    m_manager->setProduct(m_product);
    QVERIFY(m_manager->isLoaded());
    QVERIFY(!m_manager->choosers().singlePageController().layoutValues().isEmpty());
    QVERIFY(!m_manager->choosers().coverController().layoutValues().isEmpty());
    m_manager->setProduct(nullptr);
    // Loading needs both product and book, but unloading waits until both are gone: with just the
    // product removed the choosers stay.
    QVERIFY(m_manager->isLoaded());
    m_manager->setBook(nullptr);
    QVERIFY(!m_manager->isLoaded());
    QVERIFY(!m_manager->quilletAvailable());
}

void tst_LMZarnpageManager::notAvailableOnTheCover()
{
    m_manager->setBook(m_book);
    m_manager->setProduct(m_product);
    const BRDElementPtr cover = m_book->pages().first();
    QVERIFY(std::dynamic_pointer_cast<BRDPageElement>(cover)->isCover());
    // Connected after product and book are set, so the single signal counted below belongs to the
    // change to the cover.
    QSignalSpy available(m_manager.get(), &LMZarnpageManager::quilletAvailableChanged);
    m_manager->setDesign(QVariantList{QVariant::fromValue(cover)});
    QVERIFY(!m_manager->quilletAvailable());
    QVERIFY(!m_window->view->useQuillet());
    QVERIFY(!m_manager->useQuillet());
    QCOMPARE(available.size(), 1);
    m_manager->setDesign(QVariantList{QVariant::fromValue(BRDElementPtr(m_book->pages().at(1)))});
    QVERIFY(m_manager->quilletAvailable());
    // The switch comes back on without being set again, so the cover hides the user's choice and
    // does not overwrite it.
    QVERIFY(m_manager->useQuillet());
    // The product editor's page entries name their page under "pageDef".
    m_manager->setDesign(QVariantList{QVariantMap{{QStringLiteral("pageDef"), QVariant::fromValue(cover)}}});
    QVERIFY(!m_manager->quilletAvailable());
    m_manager->setDesign(QVariantList{
        QVariantMap{{QStringLiteral("pageDef"), QVariant::fromValue(BRDElementPtr(m_book->pages().at(1)))}}});
    QVERIFY(m_manager->quilletAvailable());
    // Anything but a list sets no design.
    m_manager->setDesign(QVariant::fromValue(cover));
    QVERIFY(!m_manager->design().isValid());
}

void tst_LMZarnpageManager::switchWritesTheSettingAndTellsObservers()
{
    m_manager->setBook(m_book);
    m_manager->setProduct(m_product);
    QSignalSpy use(m_manager.get(), &LMZarnpageManager::useQuilletChanged);
    QSignalSpy available(m_manager.get(), &LMZarnpageManager::quilletAvailableChanged);
    // Set by property name first and by the plain setter further down; both have to reach the
    // preference and the view.
    m_manager->setProperty("useQuillet", false);
    QVERIFY(!BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool());
    QVERIFY(!m_window->view->useQuillet());
    QCOMPARE(use.size(), 1);
    QCOMPARE(available.size(), 1);
    m_manager->setUseQuillet(true);
    QVERIFY(BRPreferences::preferences()->keyValue(BRPrefsDesignerViewUsesQuillet).toBool());
    QVERIFY(m_window->view->useQuillet());
    QVERIFY(m_manager->property("useQuillet").toBool());
}

void tst_LMZarnpageManager::doubleSidedSidesUseTheSingleSidedChooser()
{
    m_manager->setBook(m_book);
    m_manager->setProduct(m_product);
    // The single-sided chooser holds the double-sided values too.
    int doubleSided = 0;
    // Values without a layoutTag read as 0 and are not counted.
    for (const QVariant &value : m_manager->choosers().singlePageController().layoutValues())
        doubleSided += value.toMap().value(QStringLiteral("layoutTag")).toInt() == 4 ? 1 : 0;
    QVERIFY(doubleSided > 0);
    QVERIFY(m_manager->choosers().doublePageController().layoutValues().isEmpty());
}

void tst_LMZarnpageManager::dropLaysOutWithoutCountingUses()
{
    m_manager->setBook(m_book);
    m_manager->setProduct(m_product);
    ManagerDelegate delegate(*m_manager);
    delegate.product = m_product;
    m_window->view->setDelegate(&delegate);
    m_window->view->setUseQuillet(true);
    // Holding the old side by shared pointer keeps it alive, so the later comparison cannot be
    // fooled by a new side at the same address.
    const BRDElementPtr before = m_book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first();
    const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("a.jpg")), Qt::red, {60, 40});
    DragSession drag(m_window->view, picturePasteboard({path}));
    const QRectF rect = m_window->rectOf(before);
    const QPointF point = m_window->shown(rect.topLeft() + QPointF(rect.width() / 4, rect.height() / 4));
    QCOMPARE(drag.enter(point), 1);
    drag.move(point);
    QVERIFY(drag.drop(point));
    const BRDElementPtr after = m_book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first();
    QVERIFY(after != before);
    QCOMPARE(quillettest::filledPhotosOf(after).keys(), QList<QString>{path});
    // The tracker was reset in init, so 0 means that the drop added no use for this path.
    QCOMPARE(LMImageUseTracker::sharedTracker()->allUseCountForKey(path), 0);
    // The delegate is a local while the view lives until cleanup, so the view must let go of it
    // here.
    m_window->view->setDelegate(nullptr);
}

QTEST_MAIN(tst_LMZarnpageManager)
#include "tst_LMZarnpageManager.moc"
