// The prints screen's format menus driven through the real menus: their
// entries for each format, their check marks and what choosing an entry
// changes in each picture's cut, paper type and optimisation.
#include <QtTest>

#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "core/BRPreferences.h"
#include "model/printing/BRPrintProduct.h"
#include "prints/LMPrintImageViewCell.h"

#include "PrintsScreenSupport.h"

using namespace printsscreen;

namespace {

// Returns the first match, or null, which the tests use to show that an entry is absent.
// Separators are skipped because their empty data reads as 0 and would match a search for tag 0.
QAction *entryWithTag(QMenu *menu, int tag)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->data().toInt() == tag)
            return action;
    return nullptr;
}

// The menu's layout as numbers, top to bottom, with -1 for a separator. An entry without data
// counts as 0.
QList<int> tagsOf(QMenu *menu)
{
    QList<int> tags;
    for (QAction *action : menu->actions())
        tags << (action->isSeparator() ? -1 : action->data().toInt());
    return tags;
}

// Finds a cut by its option number, not by its tag, since the tag only tells the entry's place
// among the cuts. The tag range is tested first so that entries of other sections, which may also
// carry a represented value, are passed over.
QAction *cutEntry(QMenu *menu, int option)
{
    for (QAction *action : menu->actions())
        if (action->data().toInt() >= PrintsDisplay::FirstCutTag && action->data().toInt() <= PrintsDisplay::LastCutTag
            && action->property(PrintsDisplay::RepresentedProperty).toMap().value(QStringLiteral("option")).toInt() == option)
            return action;
    return nullptr;
}

// Finds an entry by the name of the command it carries, which does not depend on its place or on
// the language of its text.
QAction *commandEntry(QMenu *menu, const QString &command)
{
    for (QAction *action : menu->actions())
        if (action->property(PrintsDisplay::CommandProperty).toString() == command)
            return action;
    return nullptr;
}

// Opens the menu as the user sees it: its entries are validated on the way.
void openMenu(QMenu *menu)
{
    // popup() returns at once, where exec() would wait until the menu closes. The menu therefore
    // stays open for the checks, and the caller has to hide it or click an entry.
    menu->popup(QPoint(20, 20));
    QTRY_VERIFY(menu->isVisible());
}

// Chooses an entry with a real click. The order matters: the menu must be open before the entry's
// enabled state is checked, as opening validates it, and before its place is asked for, as the
// click needs the shown layout. The click closes the menu again.
void choose(QMenu *menu, QAction *action)
{
    QVERIFY(action);
    openMenu(menu);
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

// A QAction itself knows only checked and unchecked, so the third, mixed state is read from a
// property. The tests open the menu before they read it, since opening is what brings the state up
// to date.
int stateOf(QAction *action)
{
    return action->property(PrintsDisplay::StateProperty).toInt();
}

} // namespace

// Each test builds its own screen with makeScreen(), lays pictures, chooses entries and then looks
// at the cart and the cells. A change made directly in the cart is followed by a reload of the
// grid and a new selection before the menus are used.
class tst_PrintsSettingsMenus : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cutStates_data();
    void cutStates();
    void pocketFormatOffersOneCut();
    void cutChangeKeepsThePicturesOwnSettings();
    void paperTypeChangesOnlyThoseThatDiffer();
    void paperEntriesFollowTheFormat();
    void optimisation();
    void optimisationSwitchedOffByTheEdition_data();
    void optimisationSwitchedOffByTheEdition();
    void indexPrintEntriesOnlyInTheActionMenu();
    void separatorsAndHeaders();
    void debuggingAidNamesFilesSafely_data();
    void debuggingAidNamesFilesSafely();

private:
    // A screen whose Prints group has glossy and matte paper on 10x15 and
    // 9x13 and silk on 10x13, with paper selection and index prints.
    void makeScreen(const QVariantMap &infoKeys = {});
    // Lays pictures on 10x15 with these cuts and shows the grid, all selected.
    QStringList layWithCuts(const QList<int> &cuts);
    void selectAll();

    std::unique_ptr<Screen> m_screen;
};

void tst_PrintsSettingsMenus::cleanup()
{
    // A test that failed halfway may have left a menu open, so it is hidden before the screen
    // goes. A test that failed before makeScreen() has no screen at all, hence the null cases.
    for (QMenu *menu : {m_screen ? m_screen->display->productMenu() : nullptr,
                        m_screen ? m_screen->display->actionMenu() : nullptr})
        if (menu)
            menu->hide();
    m_screen.reset();
}

void tst_PrintsSettingsMenus::makeScreen(const QVariantMap &infoKeys)
{
    m_screen = std::make_unique<Screen>(infoKeys);
    Catalogue &c = *m_screen->catalogue;
    // The attributes are taken as a whole, extended and set back, so that the group keeps those it
    // already has.
    QVariantMap attributes = c.prints->attributes();
    attributes.insert(QStringLiteral("supports_paper_type_selection"), QStringLiteral("1"));
    attributes.insert(QStringLiteral("indexprint"), QStringLiteral("yes"));
    c.prints->setAttributes(attributes);
    // Glossy comes before matte, and the paper entries follow this order: glossy gets tag 40 and
    // matte 41. The nodes are added before any format is opened, so the menus are built with them.
    for (const BRProductPtr &format : {c.f10x15, c.f9x13}) {
        node(format, QStringLiteral("glossy"), {{"dispname", "glossy"}});
        node(format, QStringLiteral("matte"), {{"dispname", "matte"}});
    }
    node(c.f10x13, QStringLiteral("silk"), {{"dispname", "silk"}});
}

QStringList tst_PrintsSettingsMenus::layWithCuts(const QList<int> &cuts)
{
    Screen &s = *m_screen;
    // The format has to be open first, because the pictures are added to the selected product.
    s.open(s.catalogue->f10x15);
    QStringList paths;
    for (qsizetype i = 0; i < cuts.size(); ++i)
        paths << s.picture(QStringLiteral("p%1").arg(i));
    // With no cuts nothing is added and the grid stays empty, which is what the "empty grid" case
    // needs.
    if (!paths.isEmpty())
        s.display->addImagesWithAttributesToSelectedProduct(QVariantList(paths.cbegin(), paths.cend()));
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    const LMPrintProductPtr format = BRPrintProduct::forProduct(s.catalogue->f10x15);
    // Path and cut share an index: for {1, 3} the picture p0 gets cut 1 and p1 gets cut 3. The
    // print infos go straight into the cart, so the grid is reloaded afterwards to pick them up.
    for (qsizetype i = 0; i < cuts.size(); ++i)
        item->setPrintInfo(LMPrintsCutter::sharedCutter()->printInfoForProduct(format, cuts.at(i)), paths.at(i));
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    // An empty list tells the caller that the screen did not show. Callers that go on to use the
    // paths check their number first.
    if (!s.show())
        return {};
    selectAll();
    return paths;
}

void tst_PrintsSettingsMenus::selectAll()
{
    m_screen->display->imageView()->selectAll();
    // Gives whatever is queued by the new selection its turn before a menu is opened.
    QCoreApplication::processEvents();
}

// ---- Cut

void tst_PrintsSettingsMenus::cutStates_data()
{
    QTest::addColumn<QList<int>>("cuts");
    // The two numbers are the states expected for cut 1 and cut 3. A cut is on when all selected
    // pictures have it, mixed when some do and off when none does, so {1, 3} makes both mixed.
    QTest::addColumn<int>("classic");
    QTest::addColumn<int>("fitIn");
    QTest::newRow("1, 1, 1") << QList<int>{1, 1, 1} << int(PrintsDisplay::StateOn) << int(PrintsDisplay::StateOff);
    QTest::newRow("1, 3") << QList<int>{1, 3} << int(PrintsDisplay::StateMixed) << int(PrintsDisplay::StateMixed);
    QTest::newRow("empty grid") << QList<int>{} << int(PrintsDisplay::StateOff) << int(PrintsDisplay::StateOff);
}

void tst_PrintsSettingsMenus::cutStates()
{
    QFETCH(QList<int>, cuts);
    QFETCH(int, classic);
    QFETCH(int, fitIn);
    makeScreen();
    layWithCuts(cuts);
    // The context menu works on the selection, so the states below mean something only if each
    // picture laid is also selected.
    QCOMPARE(int(m_screen->display->imageView()->selectedIndexes().size()), int(cuts.size()));
    QMenu *menu = m_screen->display->contextMenu();
    openMenu(menu);
    QCOMPARE(stateOf(cutEntry(menu, 1)), classic);
    QCOMPARE(stateOf(cutEntry(menu, 3)), fitIn);
    // Mixed does not count as checked; it shows by an icon instead, as the last check tests. For
    // {1, 3} the entry is unchecked and has an icon, for {1, 1, 1} it is checked and has none.
    QCOMPARE(cutEntry(menu, 1)->isChecked(), classic == PrintsDisplay::StateOn);
    // The check marks only show; without pictures nothing can be cut.
    QCOMPARE(cutEntry(menu, 1)->isEnabled(), !cuts.isEmpty());
    QCOMPARE(cutEntry(menu, 1)->icon().isNull(), classic != PrintsDisplay::StateMixed);
    menu->hide();
}

void tst_PrintsSettingsMenus::pocketFormatOffersOneCut()
{
    makeScreen();
    Screen &s = *m_screen;
    s.open(s.catalogue->pocket);
    // Checked before the screen is shown: the cut entries follow the format as soon as it is
    // opened, in all three menus.
    for (QMenu *menu : {s.display->productMenu(), s.display->actionMenu(), s.display->contextMenu()}) {
        QVERIFY(cutEntry(menu, 1));
        QVERIFY(!cutEntry(menu, 3));
        // No second cut under another option either: the tag after the first one is free.
        QCOMPARE(entryWithTag(menu, PrintsDisplay::FirstCutTag + 1), nullptr);
    }
    QVERIFY(s.show());
    QMenu *menu = s.display->productMenu();
    openMenu(menu);
    // With a single cut there is nothing to choose, so the sheet's entry and its button are both
    // off. The entry is read while the menu is open, after its validation.
    QVERIFY(!commandEntry(menu, QStringLiteral("showOptions"))->isEnabled());
    menu->hide();
    QVERIFY(!s.display->cutButton()->isEnabled());
    // A format with its cut options offers the sheet and both cuts again.
    s.display->showListView();
    s.open(s.catalogue->f10x15);
    // This is the menu object from before: changing the format replaces its entries, not the menu.
    // Entries are therefore looked up again instead of being kept.
    QVERIFY(cutEntry(menu, 3));
    openMenu(menu);
    QVERIFY(commandEntry(menu, QStringLiteral("showOptions"))->isEnabled());
    menu->hide();
    QVERIFY(s.display->cutButton()->isEnabled());
}

void tst_PrintsSettingsMenus::cutChangeKeepsThePicturesOwnSettings()
{
    makeScreen();
    const QStringList paths = layWithCuts({1, 3});
    QCOMPARE(paths.size(), 2);
    Screen &s = *m_screen;
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    // The first picture has settings of its own, an offset among them.
    item->setPrintInfoObject(paths.at(0), LMPrintInfoOriginalPathKey, paths.at(0));
    item->setPrintInfoObject(true, LMPrintInfoOptimizationKey, paths.at(0));
    item->setPaperTypeForImageAtPath(QStringLiteral("matte"), paths.at(0));
    item->setPrintInfoObject(QStringLiteral("custom"), QStringLiteral("Unkept"), paths.at(0));
    item->printInfoForImageAtPath(paths.at(0))->setOffsetPercentage(QPointF(0.5, 0));
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    selectAll();
    // Kept to compare later: this picture already has cut 3, and choosing that cut again must not
    // give it a new print info.
    const LMPrintInfoPtr second = item->printInfoForImageAtPath(paths.at(1));
    choose(s.display->contextMenu(), cutEntry(s.display->contextMenu(), 3));

    const LMPrintInfoPtr first = item->printInfoForImageAtPath(paths.at(0));
    // Cut 3 comes with a new print info. The original path, the optimisation and the paper are
    // carried over, while a key of another name is left behind and the offset of 0.5 goes back to
    // zero.
    QCOMPARE(first->cutType(), 3);
    QCOMPARE(item->appliedCutForImageAtPath(paths.at(0)), 3);
    QCOMPARE(first->userInfo().value(LMPrintInfoOriginalPathKey).toString(), paths.at(0));
    QCOMPARE(first->userInfo().value(LMPrintInfoOptimizationKey).toBool(), true);
    QCOMPARE(first->userInfo().value(LMPrintInfoPaperTypeKey).toString(), QStringLiteral("matte"));
    QVERIFY(!first->userInfo().contains(QStringLiteral("Unkept")));
    QCOMPARE(first->offsetPercentage(), QPointF());
    // The grid's cell draws the new print.
    auto *cell = static_cast<LMPrintImageViewCell *>(s.display->imageView()->objectAtIndex(0));
    // Compares the pointers, so the cell must hold the very print info of the cart and not an
    // equal one.
    QCOMPARE(cell->printInfo(), first);
    // The picture that had the cut keeps its very print info.
    QCOMPARE(item->printInfoForImageAtPath(paths.at(1)), second);
    // Opened again so that the states are worked out anew. Both pictures now have cut 3, which
    // turns the mixed state into on.
    openMenu(s.display->contextMenu());
    QCOMPARE(stateOf(cutEntry(s.display->contextMenu(), 3)), int(PrintsDisplay::StateOn));
    s.display->contextMenu()->hide();
}

// ---- Paper

void tst_PrintsSettingsMenus::paperTypeChangesOnlyThoseThatDiffer()
{
    makeScreen();
    const QStringList paths = layWithCuts({1, 1, 1});
    QCOMPARE(paths.size(), 3);
    Screen &s = *m_screen;
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    // Glossy, matte, glossy: one of three pictures has matte, so its entry starts out mixed, and
    // choosing it has two pictures to change and one to leave alone.
    item->setPaperTypeForImageAtPath(QStringLiteral("glossy"), paths.at(0));
    item->setPaperTypeForImageAtPath(QStringLiteral("matte"), paths.at(1));
    item->setPaperTypeForImageAtPath(QStringLiteral("glossy"), paths.at(2));
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    selectAll();
    QMenu *menu = s.display->actionMenu();
    QCOMPARE(s.display->actionButton()->menu(), menu);
    // Paper entries: tags from 40 in the order of the format's children.
    QCOMPARE(entryWithTag(menu, 40)->property(PrintsDisplay::RepresentedProperty).toString(), QStringLiteral("glossy"));
    QCOMPARE(entryWithTag(menu, 41)->property(PrintsDisplay::RepresentedProperty).toString(), QStringLiteral("matte"));
    openMenu(menu);
    QCOMPARE(stateOf(entryWithTag(menu, 41)), int(PrintsDisplay::StateMixed));
    menu->hide();
    // The picture that already has matte must keep this same object. Comparing the paper's name
    // alone would not show that its print info had been replaced.
    const LMPrintInfoPtr untouched = item->printInfoForImageAtPath(paths.at(1));
    choose(menu, entryWithTag(menu, 41));
    for (const QString &path : paths)
        QCOMPARE(item->paperTypeForImageAtPath(path), QStringLiteral("matte"));
    QCOMPARE(item->printInfoForImageAtPath(paths.at(1)), untouched);
    openMenu(menu);
    QCOMPARE(stateOf(entryWithTag(menu, 41)), int(PrintsDisplay::StateOn));
    QCOMPARE(stateOf(entryWithTag(menu, 40)), int(PrintsDisplay::StateOff));
    menu->hide();
    // Never in the context menu.
    QCOMPARE(entryWithTag(s.display->contextMenu(), 40), nullptr);
    QCOMPARE(entryWithTag(s.display->contextMenu(), PrintsDisplay::PaperHeaderTag), nullptr);
    QVERIFY(entryWithTag(s.display->productMenu(), 40));
}

void tst_PrintsSettingsMenus::paperEntriesFollowTheFormat()
{
    makeScreen();
    Screen &s = *m_screen;
    // Collects the paper names in the order of their tags, going through the whole range and
    // skipping tags no entry has. An empty list means that the menu offers no paper.
    const auto papers = [](QMenu *menu) {
        QStringList names;
        for (int tag = PrintsDisplay::FirstPaperTag; tag <= PrintsDisplay::LastPaperTag; ++tag)
            if (QAction *entry = entryWithTag(menu, tag))
                names << entry->property(PrintsDisplay::RepresentedProperty).toString();
        return names;
    };
    s.open(s.catalogue->f10x15);
    QCOMPARE(papers(s.display->productMenu()), (QStringList{"glossy", "matte"}));
    // Back to the list before another format is opened, the way a user would get there.
    s.display->showListView();
    s.open(s.catalogue->f10x13);
    // The other format's papers, which its pictures could not have, are gone.
    QCOMPARE(papers(s.display->productMenu()), QStringList{"silk"});
    QCOMPARE(papers(s.display->actionMenu()), QStringList{"silk"});
    // A category without paper selection loses them, header and all.
    s.display->setProductCategoryIdentifier(QStringLiteral("Poster"));
    s.display->setSelectedProduct(s.catalogue->a3);
    QCOMPARE(papers(s.display->actionMenu()), QStringList());
    QCOMPARE(entryWithTag(s.display->actionMenu(), PrintsDisplay::PaperHeaderTag), nullptr);
}

// ---- Optimisation

void tst_PrintsSettingsMenus::optimisation()
{
    makeScreen();
    const QStringList paths = layWithCuts({1, 1});
    QCOMPARE(paths.size(), 2);
    Screen &s = *m_screen;
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    QMenu *menu = s.display->contextMenu();
    // Looked up once and used to the end of the test, so reloading the grid must keep this entry
    // in the menu.
    QAction *entry = commandEntry(menu, QStringLiteral("changeOptimizationStateForSelection"));
    openMenu(menu);
    QCOMPARE(stateOf(entry), int(PrintsDisplay::StateOff));
    menu->hide();
    // Choosing the entry while it is off switches both pictures on. From the mixed state below it
    // switches both off, so pictures are only switched on when none of them has the setting.
    choose(menu, entry);
    QVERIFY(item->appliesOptimizationForImageAtPath(paths.at(0)));
    QVERIFY(item->appliesOptimizationForImageAtPath(paths.at(1)));
    // The cells draw from the new settings.
    auto *cell = static_cast<LMPrintImageViewCell *>(s.display->imageView()->objectAtIndex(1));
    QCOMPARE(cell->printInfo()->userInfo().value(LMPrintInfoOptimizationKey).toBool(), true);
    // One switched back by hand: mixed, and choosing it turns all off.
    item->setPrintInfoObject(false, LMPrintInfoOptimizationKey, paths.at(1));
    // The setting was changed in the cart alone, so the grid is reloaded and selected again before
    // the state is read.
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    selectAll();
    openMenu(menu);
    QCOMPARE(stateOf(entry), int(PrintsDisplay::StateMixed));
    menu->hide();
    choose(menu, entry);
    QVERIFY(!item->appliesOptimizationForImageAtPath(paths.at(0)));
    QVERIFY(!item->appliesOptimizationForImageAtPath(paths.at(1)));
    // The product menu's entry works on every shown picture.
    QAction *all = commandEntry(s.display->productMenu(), QStringLiteral("changeOptimizationState"));
    // Nothing is selected now, which shows that the product menu's entry does not depend on the
    // selection. Both pictures are off at this point, so it switches both on.
    s.display->imageView()->unselectAllCells();
    choose(s.display->productMenu(), all);
    QVERIFY(item->appliesOptimizationForImageAtPath(paths.at(0)));
    QVERIFY(item->appliesOptimizationForImageAtPath(paths.at(1)));
}

void tst_PrintsSettingsMenus::optimisationSwitchedOffByTheEdition_data()
{
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<bool>("enabled");
    // The key may hold a boolean or a text: false and "no" both switch optimisation off, while
    // "yes" and a missing key leave it on.
    QTest::newRow("false") << QVariantMap{{"CanOptimizeImages", false}} << false;
    QTest::newRow("no") << QVariantMap{{"CanOptimizeImages", "no"}} << false;
    QTest::newRow("yes") << QVariantMap{{"CanOptimizeImages", "yes"}} << true;
    QTest::newRow("absent") << QVariantMap{} << true;
}

void tst_PrintsSettingsMenus::optimisationSwitchedOffByTheEdition()
{
    QFETCH(QVariantMap, info);
    QFETCH(bool, enabled);
    makeScreen(info);
    const QStringList paths = layWithCuts({1});
    QCOMPARE(paths.size(), 1);
    Screen &s = *m_screen;
    // The picture already has the setting, so an enabled entry shows its check mark. Where the
    // edition switches optimisation off, the entry must show none, although the picture keeps the
    // value.
    s.item(s.catalogue->f10x15)->setPrintInfoObject(true, LMPrintInfoOptimizationKey, paths.at(0));
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    selectAll();
    QMenu *menu = s.display->contextMenu();
    QAction *entry = commandEntry(menu, QStringLiteral("changeOptimizationStateForSelection"));
    openMenu(menu);
    QCOMPARE(entry->isEnabled(), enabled);
    QCOMPARE(entry->isChecked(), enabled);
    menu->hide();
}

// ---- Index prints, separators, headers

void tst_PrintsSettingsMenus::indexPrintEntriesOnlyInTheActionMenu()
{
    makeScreen();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    // The index section belongs to the action menu alone; the loop below shows that the other two
    // menus do not have it.
    QVERIFY(entryWithTag(s.display->actionMenu(), PrintsDisplay::IndexHeaderTag));
    QVERIFY(entryWithTag(s.display->actionMenu(), PrintsDisplay::CreateIndexPrintTag));
    for (QMenu *menu : {s.display->productMenu(), s.display->contextMenu()})
        QCOMPARE(entryWithTag(menu, PrintsDisplay::CreateIndexPrintTag), nullptr);
    // Paper before the index section, both before the anchor.
    const QList<int> tags = tagsOf(s.display->actionMenu());
    QVERIFY(tags.indexOf(PrintsDisplay::PaperHeaderTag) < tags.indexOf(PrintsDisplay::IndexHeaderTag));
    QVERIFY(tags.indexOf(PrintsDisplay::CreateIndexPrintTag) < tags.indexOf(PrintsDisplay::AnchorTag));
    // Without pictures in the grid the sheet would not open: the entry is off.
    QVERIFY(s.show());
    openMenu(s.display->actionMenu());
    QVERIFY(!entryWithTag(s.display->actionMenu(), PrintsDisplay::CreateIndexPrintTag)->isEnabled());
    s.display->actionMenu()->hide();
    // A category without index prints loses them everywhere.
    s.display->setProductCategoryIdentifier(QStringLiteral("Poster"));
    s.display->setSelectedProduct(s.catalogue->a3);
    for (QMenu *menu : {s.display->productMenu(), s.display->actionMenu(), s.display->contextMenu()}) {
        QCOMPARE(entryWithTag(menu, PrintsDisplay::IndexHeaderTag), nullptr);
        QCOMPARE(entryWithTag(menu, PrintsDisplay::CreateIndexPrintTag), nullptr);
        // No two separators follow each other where the sections went.
        const QList<int> left = tagsOf(menu);
        for (qsizetype i = 1; i < left.size(); ++i)
            QVERIFY(!(left.at(i) == -1 && left.at(i - 1) == -1));
    }
}

void tst_PrintsSettingsMenus::separatorsAndHeaders()
{
    makeScreen();
    Screen &s = *m_screen;
    QMenu menu;
    // A menu built by hand makes the run of separators exact. It reads 0, -1, -1, -1, 0 before the
    // update and is one separator shorter after it.
    menu.addAction(QStringLiteral("first"))->setData(0);
    menu.addSeparator();
    menu.addSeparator();
    menu.addSeparator();
    menu.addAction(QStringLiteral("last"))->setData(0);
    s.display->updateMenu(&menu);
    // Of three in a row the middle one goes.
    QCOMPARE(tagsOf(&menu), (QList<int>{0, -1, -1, 0}));
    // Tags 1 to 9 are those of headers. Each must be refused on its tag alone, as these actions
    // belong to no menu and have neither text nor command.
    for (int tag = 1; tag <= 9; ++tag) {
        QAction header;
        header.setData(tag);
        QVERIFY(!s.display->validateMenuItem(&header));
    }
}

void tst_PrintsSettingsMenus::debuggingAidNamesFilesSafely_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    // Slashes and backslashes become underscores and blanks stay. Dots inside a longer name stay
    // too, but a part made of dots alone turns into one underscore: ".." and "." with the two
    // joining underscores give the four in the last name.
    QTest::newRow("plain") << "Prints/10x15" << "Fit in" << "cut1_Prints_10x15_Fit in.jpg";
    QTest::newRow("climbing") << "../../etc" << "a\\b" << "cut1_.._.._etc_a_b.jpg";
    QTest::newRow("dot dot") << ".." << "." << "cut1____.jpg";
}

void tst_PrintsSettingsMenus::debuggingAidNamesFilesSafely()
{
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(QString, name);
    // The name is worked out by a static function, so this test needs no screen and writes no
    // file.
    const QString file = PrintsDisplay::cutDumpFileName(1, format, title);
    QCOMPARE(file, name);
    // Holds whatever names the rows expect: a slash in the name would lead into another folder.
    QVERIFY(!file.contains(u'/'));
}

QTEST_MAIN(tst_PrintsSettingsMenus)
#include "tst_PrintsSettingsMenus.moc"
