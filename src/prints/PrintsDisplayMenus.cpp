// The prints screen's format menus (the product menu, the panel's action
// menu and the grid's context menu), their validation, and the print
// settings they change: each picture's cut, paper type and automatic
// optimisation. The menus are rebuilt for every selected format; entries
// carry their tag in data() and their command name in a property.
#include "prints/PrintsDisplay.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "core/BRPreferences.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/LMPrintImageViewCell.h"

namespace {
// These four keys are matched as plain strings. The first two are read from a format's parent, the
// third from its children, and the last from the preferences bundle.
const QString kMenusPaperSupportKey = QStringLiteral("supports_paper_type_selection");
const QString kMenusIndexPrintKey = QStringLiteral("indexprint");
const QString kMenusDisplayNameKey = QStringLiteral("dispname");
const QString kMenusCanOptimizeKey = QStringLiteral("CanOptimizeImages");

// The flag sits on the format's parent, not on the format itself. A null format or one without a
// parent counts as not having the flag, so callers may pass the current selection unchecked.
bool menusCategoryFlag(const BRProductPtr &format, const QString &key)
{
    const BRProductPtr category = format ? format->parent() : nullptr;
    return category && extensions::boolValue(category->attribute(key));
}

// Option values may arrive as a real bool or as text. A bool is taken as it is, and other types go
// through their string form and the shared text parser.
bool menusBool(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool ? value.toBool() : extensions::boolValue(value.toString());
}

int menusTag(const QAction *action)
{
    return action->data().toInt();
}

QString menusCommand(const QAction *action)
{
    return action->property(PrintsDisplay::CommandProperty).toString();
}

// The returned index counts separators too, so it can be handed straight to menusInsertAt.
// Separators themselves are not matched: they carry no data, which would read as tag 0. The result
// is -1 when no entry has the tag, and callers test for that before inserting.
int menusIndexOfTag(const QMenu *menu, int tag)
{
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
        if (!actions.at(i)->isSeparator() && menusTag(actions.at(i)) == tag)
            return int(i);
    return -1;
}

// Inserts the action at position index of the menu (appends past its end).
void menusInsertAt(QMenu *menu, int index, QAction *action)
{
    const QList<QAction *> actions = menu->actions();
    // Qt appends when the action to insert before is null. The index must not be negative, because
    // at() accepts valid positions only.
    menu->insertAction(index < actions.size() ? actions.at(index) : nullptr, action);
}

// The separator is owned by the menu but not yet part of it; the caller still has to insert it at
// its place.
QAction *menusSeparator(QMenu *menu)
{
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    return separator;
}

// The dash a mixed entry shows in place of its check mark.
QIcon menusMixedIcon()
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the dash is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The bar is centred in the 16 by 16 icon: 4 pixels stay free at the left and right, 7 above
    // and below.
    painter.fillRect(QRectF(4, 7, 8, 2), QColor(60, 60, 60));
    return QIcon(pixmap);
}

// The property holds the full three-way state, because a check mark can show just two. Mixed
// leaves the entry unchecked with a dash icon, and the other states clear the icon so that an
// earlier dash does not linger.
void menusSetState(QAction *action, int state)
{
    action->setProperty(PrintsDisplay::StateProperty, state);
    action->setCheckable(true);
    action->setChecked(state == PrintsDisplay::StateOn);
    action->setIcon(state == PrintsDisplay::StateMixed ? menusMixedIcon() : QIcon());
}

// Folds one picture's value into the state of a group by comparing it with the first value seen.
// For true, true, false the results are On, On, Mixed. Mixed is not remembered: a fourth value of
// true would give On again, so callers must stop at the first Mixed.
int menusCombine(std::optional<bool> &first, bool value)
{
    if (!first)
        first = value;
    return *first == value ? (value ? PrintsDisplay::StateOn : PrintsDisplay::StateOff) : PrintsDisplay::StateMixed;
}
} // namespace

// ---- Building

QAction *PrintsDisplay::addCommand(QMenu *menu, const QString &title, const QString &command, int tag)
{
    QAction *action = menu->addAction(LMLocalizedString(title));
    action->setData(tag);
    action->setProperty(CommandProperty, command);
    // The command is looked up from the action's property when it is triggered, so one handler
    // serves every entry. Passing this as context ends the connection when the display is
    // destroyed.
    connect(action, &QAction::triggered, this, [this, action] { runCommand(action); });
    return action;
}

// A header is an ordinary action that is disabled. Its tag does two jobs: updateMenu finds its
// insertion points by it, and validateMenuItem keeps tags 1 to 9 disabled.
QAction *PrintsDisplay::addHeader(QMenu *menu, const QString &title, int tag)
{
    QAction *action = menu->addAction(LMLocalizedString(title));
    action->setData(tag);
    action->setEnabled(false);
    return action;
}

// Builds the entries that do not depend on the format; updateMenu later adds cuts, paper types and
// index prints around the tagged headers. forSelection decides whether the optimisation entry acts
// on the selected pictures or on the whole format, and withCopies adds the group that changes
// copies.
QMenu *PrintsDisplay::buildMenu(const QString &name, bool forSelection, bool withCopies)
{
    auto *menu = new QMenu(detailView());
    menu->setObjectName(name);
    addHeader(menu, QStringLiteral("Cut"), CutHeaderTag);
    menu->addSeparator();
    if (withCopies) {
        addHeader(menu, QStringLiteral("Copies"), 1);
        addCommand(menu, QStringLiteral("Add Copy"), QStringLiteral("addCopy"));
        addCommand(menu, QStringLiteral("Remove Copy"), QStringLiteral("removeCopy"));
        addCommand(menu, QStringLiteral("Remove Pictures"), QStringLiteral("removeAll"));
        menu->addSeparator();
    }
    addHeader(menu, QStringLiteral("Settings"), 2);
    addCommand(menu, QStringLiteral("Automatic Optimization"),
               forSelection ? QStringLiteral("changeOptimizationStateForSelection") : QStringLiteral("changeOptimizationState"))
        ->setCheckable(true);
    addCommand(menu, QStringLiteral("Cut Options…"), QStringLiteral("showOptions"));
    menu->addSeparator();
    // The Quality header is the fixed point that paper and index groups are inserted in front of,
    // so it needs its own tag and a separator directly above it.
    addHeader(menu, QStringLiteral("Quality"), AnchorTag);
    addCommand(menu, QStringLiteral("Check Print Quality…"), QStringLiteral("showQualityPopup"));
    // States and enabling are computed each time the menu opens, so changes to the pictures or the
    // selection need not touch the menus.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
    return menu;
}

// The product menu acts on the whole format and has no copy entries. The action and context menus
// start out alike, but updateMenu later gives paper types and index prints to the action menu and
// neither to the context menu.
void PrintsDisplay::buildMenus()
{
    m_productMenu = buildMenu(QStringLiteral("productMenu"), false, false);
    m_productMenu->setTitle(LMLocalizedString(QStringLiteral("Prints")));
    m_actionMenu = buildMenu(QStringLiteral("actionMenu"), true, true);
    m_contextMenu = buildMenu(QStringLiteral("contextMenu"), true, true);
    m_actionButton->setMenu(m_actionMenu);
    m_imageView->setContextMenu(m_contextMenu);
}

// ---- Rebuilding for the selected format

void PrintsDisplay::updateMenus()
{
    updateMenu(m_productMenu);
    updateMenu(m_actionMenu);
    updateMenu(m_contextMenu);
}

// Brings one menu in line with the selected format by removing the entries of the previous one and
// inserting new ones at positions found by tag. Calling it again for the same format rebuilds cuts
// and paper types and keeps an existing index group.
void PrintsDisplay::updateMenu(QMenu *menu)
{
    if (!menu)
        return;
    const BRProductPtr format = selectedProduct();
    // 1. What the format offers: paper types, index prints.
    const bool paper = menusCategoryFlag(format, kMenusPaperSupportKey);
    const bool index = menusCategoryFlag(format, kMenusIndexPrintKey);
    // 2. Paper entries go with every change of format, so that they always
    // name the new format's own paper types.
    const QList<QAction *> actions = menu->actions();
    // The loop walks a copy of the action list, so removing entries from the menu does not disturb
    // the indexes.
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        QAction *action = actions.at(i);
        // Separators get tag 0 so that none is mistaken for a cut, paper or index entry.
        const int tag = action->isSeparator() ? 0 : menusTag(action);
        const bool cut = tag >= FirstCutTag && tag <= LastCutTag;
        const bool paperEntry = tag == PaperHeaderTag || (tag >= FirstPaperTag && tag <= LastPaperTag);
        // Unlike cuts and paper types, the index entries do not differ between formats. They are
        // removed only when the new format does not offer index prints.
        const bool indexEntry = !index && (tag == IndexHeaderTag || tag == CreateIndexPrintTag);
        if (cut || paperEntry || indexEntry) {
            menu->removeAction(action);
            // removeAction takes the entry out of the menu at once but does not delete it. The
            // deletion waits for the event loop, so an action that is still handling a signal
            // stays valid until then.
            action->deleteLater();
        }
    }
    // 3. No two separators in a row.
    QAction *previous = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() && previous && previous->isSeparator()) {
            menu->removeAction(action);
            action->deleteLater();
            previous = nullptr;
            continue;
        }
        previous = action;
    }
    // Without a format the menu keeps just its fixed entries; the cuts, paper types and index
    // entries are already gone by now.
    if (!format)
        return;
    // 4. One entry for each cut the format offers.
    const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
    const int cutHeader = menusIndexOfTag(menu, CutHeaderTag);
    if (cutHeader >= 0 && printFormat) {
        const bool pocket = format->attribute(QStringLiteral("is_pocket")).toInt() != 0;
        // Cuts go directly below the Cut header, and the position moves on with each one so that
        // they keep the cutter's order.
        int position = cutHeader + 1;
        int tag = FirstCutTag;
        for (const QVariant &value : LMPrintsCutter::sharedCutter()->availableOptionsForProduct(printFormat)) {
            const QVariantMap option = value.toMap();
            // Pocket formats are offered the classic 2:3 cut alone. Skipped options use up neither
            // a tag nor a position, and options beyond the last cut tag are dropped, since a tag
            // outside the range would not be found and removed at the next change of format.
            if ((pocket && option.value(LMCutOptionKey).toInt() != LMCutTypeClassic23) || tag > LastCutTag)
                continue;
            auto *action = new QAction(LMConfiguration::shared()->localizedString(option.value(LMCutOptionTitleKey).toString()), menu);
            action->setData(tag++);
            action->setProperty(CommandProperty, QStringLiteral("changeCutOption"));
            // The whole option map travels with the entry. stateForCutOption and changeCutOption
            // read the cut type back from it.
            action->setProperty(RepresentedProperty, option);
            // The option's default is just a starting state; validation replaces it with the state
            // of the actual pictures when the menu opens.
            menusSetState(action, menusBool(option.value(LMCutOptionDefaultKey)) ? StateOn : StateOff);
            connect(action, &QAction::triggered, this, [this, action] { runCommand(action); });
            menusInsertAt(menu, position++, action);
        }
    }
    // 5. The paper types, under their own header.
    if (paper && menu != m_contextMenu && menusIndexOfTag(menu, PaperHeaderTag) < 0) {
        // If an index group was kept from the previous format, the paper group goes above it,
        // otherwise above Quality. The order is then the same as on a first build, where step 6
        // puts the index group between paper and Quality.
        int p = menusIndexOfTag(menu, IndexHeaderTag);
        if (p < 0)
            p = menusIndexOfTag(menu, AnchorTag);
        if (p > 1) {
            // The new separator goes in front of the one already above the anchor, which then
            // closes the new group. With the anchor at 8 and three paper types, the separator
            // lands at 7, the header at 8 and the papers at 9 to 11, while the old separator moves
            // to 12 and the anchor to 13.
            menusInsertAt(menu, p - 1, menusSeparator(menu));
            auto *header = new QAction(LMLocalizedString(QStringLiteral("Paper Type")), menu);
            header->setData(int(PaperHeaderTag));
            header->setEnabled(false);
            menusInsertAt(menu, p, header);
            int i = 0;
            for (const BRProductPtr &child : format->children()) {
                // Stops at the end of the paper tag range, because the cleanup in step 2
                // recognises paper entries by that range.
                if (FirstPaperTag + i > LastPaperTag)
                    break;
                const QString name = child->attribute(kMenusDisplayNameKey);
                auto *action = new QAction(LMConfiguration::shared()->localizedString(name), menu);
                action->setData(FirstPaperTag + i);
                action->setProperty(CommandProperty, QStringLiteral("changePaperType"));
                // The unlocalised name is stored, as it is what the cart item's paper type is
                // compared with and set to. The title is for display.
                action->setProperty(RepresentedProperty, name);
                action->setCheckable(true);
                connect(action, &QAction::triggered, this, [this, action] { runCommand(action); });
                menusInsertAt(menu, p + 1 + i, action);
                ++i;
            }
        }
    }
    // 6. The index print entries, in the action menu only.
    if (index && menu == m_actionMenu && menusIndexOfTag(menu, IndexHeaderTag) < 0) {
        const int p = menusIndexOfTag(menu, AnchorTag);
        if (p > 1) {
            // The same placement as for the paper group: the separator above Quality ends up below
            // the new entries and closes the group.
            menusInsertAt(menu, p - 1, menusSeparator(menu));
            auto *header = new QAction(LMLocalizedString(QStringLiteral("Index Print")), menu);
            header->setData(int(IndexHeaderTag));
            header->setEnabled(false);
            menusInsertAt(menu, p, header);
            auto *create = new QAction(LMLocalizedString(QStringLiteral("Create index print")), menu);
            create->setData(int(CreateIndexPrintTag));
            create->setProperty(CommandProperty, QStringLiteral("createIndexPrint"));
            connect(create, &QAction::triggered, this, [this, create] { runCommand(create); });
            menusInsertAt(menu, p + 1, create);
        }
    }
}

// ---- Validation

void PrintsDisplay::validateMenu(QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            action->setEnabled(validateMenuItem(action));
}

// Returns whether the entry can be chosen and, for optimisation, cut and paper entries, also
// refreshes the shown state as a side effect. changeOptimization relies on that stored state, so
// validation has to come before the command runs.
bool PrintsDisplay::validateMenuItem(QAction *item)
{
    // 1. Headers are never chosen.
    const int tag = menusTag(item);
    // Tags 1 to 9 are reserved for headers. A command given a tag in this range would be disabled
    // each time its menu opens.
    if (tag >= 1 && tag <= 9)
        return false;
    // 2. Entries that act on pictures need a selection.
    const QString command = menusCommand(item);
    const bool hasSelection = m_imageView && !m_imageView->selectedIndexes().empty();
    if (command == QLatin1String("removeCopy") || command == QLatin1String("addCopy") || command == QLatin1String("removeAll"))
        return hasSelection;
    if (command == QLatin1String("showQualityPopup")) {
        // Outside the list the check needs at least one picture in the grid. In the list it
        // depends on the selected row.
        if (displayMode() != ListMode)
            return m_imageView && m_imageView->numberOfImages() > 0;
        const BRProductPtr row = selectedProductInListView();
        auto *cell = qobject_cast<BRPrintsCell *>(tableView()->itemDelegate());
        if (!row || !cell || !tableView()->model() || tableView()->model()->columnCount() == 0)
            return false;
        // The delegate is loaded with the selected row before it is asked, because its answer
        // concerns the value it currently holds.
        cell->setObjectValue(QVariant::fromValue(row));
        return cell->rowShowsQualityButton();
    }
    if (command == QLatin1String("changeOptimizationState") || command == QLatin1String("changeOptimizationStateForSelection")) {
        BRPreferences *preferences = BRPreferences::preferences();
        // Optimisation is blocked only when the key is present and false; a missing key leaves it
        // available.
        if (preferences->hasBundleKey(kMenusCanOptimizeKey) && !preferences->bundleBoolValue(kMenusCanOptimizeKey)) {
            menusSetState(item, StateOff);
            return false;
        }
        menusSetState(item, stateForOptimization(item));
        // The variant for the whole format stays available without a selection, while the
        // selection variant needs one.
        return command == QLatin1String("changeOptimizationState") || hasSelection;
    }
    if (command == QLatin1String("changeCutOption")) {
        menusSetState(item, stateForCutOption(item));
        return hasSelection;
    }
    if (command == QLatin1String("showOptions"))
        return !isPocket();
    if (command == QLatin1String("changePaperType")) {
        menusSetState(item, stateForPaperType(item));
        return true;
    }
    if (command == QLatin1String("createIndexPrint"))
        // Only what the sheet takes: grid cells.
        return !imageCells().empty();
    return true;
}

// Dispatches by the command name stored on the action; an unknown name does nothing. A new command
// needs its name here exactly as given to addCommand, and a branch in validateMenuItem if it is
// not always available.
void PrintsDisplay::runCommand(QAction *item)
{
    const QString command = menusCommand(item);
    if (command == QLatin1String("changeCutOption"))
        changeCutOption(item);
    else if (command == QLatin1String("changePaperType"))
        changePaperType(item);
    else if (command == QLatin1String("changeOptimizationState"))
        changeOptimizationState(item);
    else if (command == QLatin1String("changeOptimizationStateForSelection"))
        changeOptimizationStateForSelection(item);
    else if (command == QLatin1String("addCopy"))
        addCopy();
    else if (command == QLatin1String("removeCopy"))
        removeCopy();
    else if (command == QLatin1String("removeAll"))
        removeAll();
    else if (command == QLatin1String("showOptions"))
        showOptions();
    else if (command == QLatin1String("showQualityPopup"))
        showQualityPopup(-1);
    else if (command == QLatin1String("createIndexPrint"))
        createIndexPrint();
}

// ---- Cells

std::vector<LMPrintImageViewCell *> PrintsDisplay::gridCells(bool selectedOnly)
{
    std::vector<LMPrintImageViewCell *> cells;
    if (!m_imageView)
        return cells;
    // The static casts here are unchecked: the prints image view must hold LMPrintImageViewCell
    // objects and no other kind of cell.
    if (selectedOnly) {
        for (BRImageViewCell *cell : m_imageView->selectedCells())
            cells.push_back(static_cast<LMPrintImageViewCell *>(cell));
        return cells;
    }
    m_imageView->images();
    for (int index = 0; index < m_imageView->numberOfImages(); ++index)
        if (BRImageViewCell *cell = m_imageView->objectAtIndex(index))
            cells.push_back(static_cast<LMPrintImageViewCell *>(cell));
    return cells;
}

// Looks in three places in turn: the cell, its record, then the current cart item by picture path.
// The result can be null, so callers have to test it.
LMPrintInfoPtr PrintsDisplay::printInfoOfCell(const LMPrintImageViewCell *cell) const
{
    // A cell not drawn yet has not taken its print info from its record.
    if (const LMPrintInfoPtr own = cell->printInfo())
        return own;
    const LMPrintInfoPtr recorded = cell->record().value(QStringLiteral("PrintInfo")).value<LMPrintInfoPtr>();
    if (recorded || !cell->image())
        return recorded;
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    return item ? item->printInfoForImageAtPath(cell->image()->path()) : nullptr;
}

// The caller passes in the displayed list so that it is fetched once per operation rather than
// once per cell. A cell without a picture counts as not shown.
bool PrintsDisplay::isShown(const LMPrintImageViewCell *cell, const LMPrintEntryList &shown) const
{
    return cell->image() && printentries::containsCartItemWithPath(shown, cell->image()->path());
}

// ---- Cut

int PrintsDisplay::stateForCutOption(QAction *item)
{
    const int option = item->property(RepresentedProperty).toMap().value(LMCutOptionKey).toInt();
    // The selection matters only in detail mode. Otherwise, or with nothing selected, the state
    // covers every cell of the grid.
    const bool selected = m_imageView && !m_imageView->selectedIndexes().empty() && displayMode() == DetailMode;
    std::optional<bool> first;
    int state = StateOff;
    for (LMPrintImageViewCell *cell : gridCells(selected)) {
        const QString path = cell->image() ? cell->image()->path() : QString();
        // Without a prints object the applied cut is taken as -1 and compared with the option like
        // any other value.
        const int cut = m_printsObject ? m_printsObject->appliedCutForImageAtPath(path) : -1;
        state = menusCombine(first, cut == option);
        if (state == StateMixed)
            break;
    }
    return state;
}

// Gives pictures a new cut by replacing their print info, then records it in the cell and in the
// cart item. Pictures that are not displayed or already have the cut are left alone, so choosing
// the same cut twice causes no redraw.
void PrintsDisplay::changePrintItemsToCutType(int cutType, bool onlySelected)
{
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    const LMPrintProductPtr format = BRPrintProduct::forProduct(selectedProduct());
    if (!item || !format)
        return;
    // The grid may still hold another format's pictures (the list opened
    // the sheet): all of this format's pictures are its cells then.
    if (!onlySelected && m_printsObject != item)
        reloadImageViewForProduct(selectedProduct());
    // 1. The selected cells, or every cell of the grid.
    const std::vector<LMPrintImageViewCell *> cells = onlySelected ? imageCells() : gridCells(false);
    // 2. Give each shown cell the new cut, skipping those that have it.
    const LMPrintEntryList shown = displayedImages();
    bool changed = false;
    for (LMPrintImageViewCell *cell : cells) {
        const LMPrintInfoPtr old = printInfoOfCell(cell);
        if (!isShown(cell, shown) || (old && old->cutType() == cutType))
            continue;
        // Each picture gets its own print info from the cutter. If the cutter has none for this
        // cut, the picture keeps its old one.
        const LMPrintInfoPtr info = LMPrintsCutter::sharedCutter()->printInfoForProduct(format, cutType);
        if (!info)
            continue;
        QVariantMap settings = info->userInfo();
        bool carried = false;
        // A print info made for a cut does not know the picture's earlier choices. Its original
        // path, optimisation and paper type are copied over, or changing the cut would lose them.
        // Carried values replace the new info's own values under the same keys.
        for (const QString &key : {LMPrintInfoOriginalPathKey, LMPrintInfoOptimizationKey, LMPrintInfoPaperTypeKey}) {
            const QVariant value = old ? old->userInfo().value(key) : QVariant();
            if (value.isValid()) {
                settings.insert(key, value);
                carried = true;
            }
        }
        if (carried)
            info->setUserInfo(settings);
        const QString path = cell->image()->path();
        // Cell and cart item share the new info, and the applied cut is stored separately because
        // stateForCutOption reads it from there. Leaving one of the three out would make the
        // drawing, the order and the menu state disagree.
        cell->setPrintInfo(info);
        item->setPrintInfo(info, path);
        item->setAppliedCutForImageAtPath(cutType, path);
        changed = true;
    }
    // 3. Redraw only when something changed.
    if (!changed)
        return;
    if (displayMode() == DetailMode) {
        m_imageView->viewport()->update();
        imageViewChangedSelection(m_imageView);
    } else {
        tableView()->viewport()->update();
    }
}

void PrintsDisplay::changeCutOption(QAction *item)
{
    changePrintItemsToCutType(item->property(RepresentedProperty).toMap().value(LMCutOptionKey).toInt(), true);
}

// ---- Paper

void PrintsDisplay::changePaperType(QAction *item)
{
    const QString paper = item->property(RepresentedProperty).toString();
    const std::vector<LMPrintImageViewCell *> cells = imageCells();
    const BRPrintsCartItemPtr cart = currentPrintsCartItem();
    if (cells.empty() || !cart || paper.isEmpty())
        return;
    const LMPrintEntryList shown = displayedImages();
    for (LMPrintImageViewCell *cell : cells) {
        if (!isShown(cell, shown))
            continue;
        const QString path = cell->image()->path();
        // Pictures already on this paper are skipped, so their print info is not replaced
        // needlessly.
        if (cart->paperTypeForImageAtPath(path) == paper)
            continue;
        cart->setPaperTypeForImageAtPath(paper, path);
        // The item keeps a new print info; the cell draws from it.
        cell->setPrintInfo(cart->printInfoForImageAtPath(path));
    }
    endEditing();
    m_imageView->viewport()->update();
}

// Compares the stored paper names with the entry's unlocalised name. Cells that are not displayed
// do not count, and with no cell to judge the state is Off.
int PrintsDisplay::stateForPaperType(QAction *item)
{
    const QString paper = item->property(RepresentedProperty).toString();
    const BRPrintsCartItemPtr cart = currentPrintsCartItem();
    const LMPrintEntryList shown = displayedImages();
    std::optional<bool> first;
    int state = StateOff;
    for (LMPrintImageViewCell *cell : imageCells()) {
        if (!cart || !isShown(cell, shown))
            continue;
        state = menusCombine(first, cart->paperTypeForImageAtPath(cell->image()->path()) == paper);
        if (state == StateMixed)
            break;
    }
    return state;
}

// ---- Optimisation

void PrintsDisplay::changeOptimization(QAction *item, const std::vector<LMPrintImageViewCell *> &cells)
{
    // The state from the last validation decides, not isChecked(), because Qt has already toggled
    // the check mark when triggered arrives. Off becomes true, while On and Mixed become false: a
    // mixed group is first switched off as a whole, and the next choice switches it on.
    const bool value = item->property(StateProperty).toInt() == StateOff;
    const BRPrintsCartItemPtr cart = currentPrintsCartItem();
    if (cart && !cells.empty()) {
        for (LMPrintImageViewCell *cell : cells) {
            const QString path = cell->image() ? cell->image()->path() : QString();
            // A picture the cart item has no entry for is passed over, as there is nothing to
            // store the setting in.
            if (path.isEmpty() || cart->dictionaryForImageAtPath(path).isNull())
                continue;
            cart->setPrintInfoObject(value, LMPrintInfoOptimizationKey, path);
            cell->setPrintInfo(cart->printInfoForImageAtPath(path));
        }
    } else if (cart) {
        // With no cells given, the setting goes to the displayed entries that have a print info.
        // This is the path taken from the list, where changeOptimizationState passes an empty
        // vector.
        for (const LMPrintEntry &entry : displayedImages())
            if (entry.printInfo)
                cart->setPrintInfoObject(value, LMPrintInfoOptimizationKey, entry.path);
    }
    endEditing();
    imageViewChangedSelection(m_imageView);
    m_imageView->viewport()->update();
}

void PrintsDisplay::changeOptimizationStateForSelection(QAction *item)
{
    changeOptimization(item, imageCells());
}

void PrintsDisplay::changeOptimizationState(QAction *item)
{
    LMLogDebug("changing optimization!");
    changeOptimization(item, displayMode() == DetailMode ? gridCells(false) : std::vector<LMPrintImageViewCell *>());
}

// Uses the grid cells in detail mode and falls back to the displayed entries when there are none,
// matching how changeOptimizationState picks its targets.
int PrintsDisplay::stateForOptimization(QAction *item)
{
    std::vector<LMPrintImageViewCell *> cells;
    if (displayMode() == DetailMode)
        cells = gridCells(menusCommand(item) == QLatin1String("changeOptimizationStateForSelection"));
    std::optional<bool> first;
    int state = StateOff;
    if (!cells.empty()) {
        for (LMPrintImageViewCell *cell : cells) {
            const LMPrintInfoPtr info = printInfoOfCell(cell);
            const QVariant own = info ? info->userInfo().value(LMPrintInfoOptimizationKey) : QVariant();
            // A setting stored on the print counts even when it is false; the image's own flag is
            // asked only when nothing is stored. A print set to false whose image says true
            // therefore counts as not optimised.
            const bool value = own.isValid() ? own.toBool() : cell->image() && cell->image()->appliesOptimization();
            state = menusCombine(first, value);
            if (state == StateMixed)
                break;
        }
        return state;
    }
    const BRPrintsCartItemPtr cart = currentPrintsCartItem();
    for (const LMPrintEntry &entry : displayedImages()) {
        state = menusCombine(first, cart && cart->appliesOptimizationForImageAtPath(entry.path));
        if (state == StateMixed)
            break;
    }
    return state;
}

// ---- Index prints

bool PrintsDisplay::createIndexPrint()
{
    // The sheet takes the grid's cells only.
    QList<QVariantMap> records;
    // A cell with an empty record still takes part, through a minimal record holding just its
    // picture path. Cells without a picture are left out.
    for (LMPrintImageViewCell *cell : imageCells())
        if (cell->image())
            records.append(cell->record().isEmpty() ? QVariantMap{{QStringLiteral("ImagePath"), cell->image()->path()}}
                                                    : cell->record());
    if (records.isEmpty())
        return false;
    IndexPrintController::sharedController()->showAsSheet(detailView()->window(), records, this);
    return true;
}

// The pages are added to the format selected at this moment, which need not be the one selected
// when the sheet was opened.
void PrintsDisplay::didCreateIndexPrints(const QVariantList &pages)
{
    if (pages.isEmpty() || !selectedProduct())
        return;
    LMLogDebug("didCreateIndexPrints: %d pages", int(pages.size()));
    for (const QVariant &page : pages)
        BRImagePool::pool()->imageForPath(page.toMap().value(QStringLiteral("ImagePath")).toString());
    addBatch(pages, selectedProduct());
}

// ---- The debugging aid

void PrintsDisplay::dumpCuttedImage(QObject *)
{
    // Dumping is switched on by the folder's existence. It is not created here, so without it the
    // method does nothing.
    const QString folder = QDir::homePath() + QStringLiteral("/LMCutDump");
    if (!QFileInfo(folder).isDir())
        return;
    int number = 0;
    for (BRImageViewCell *selected : m_imageView->selectedCells()) {
        auto *cell = static_cast<LMPrintImageViewCell *>(selected);
        // Only the cell's own print info is used, without the fallbacks of printInfoOfCell, so a
        // cell that has not taken one yet is skipped.
        const LMPrintInfoPtr info = cell->printInfo();
        if (!info || !cell->image())
            continue;
        const QVariantMap result = LMPrintsCutter::sharedCutter()->jpegApplyingCutToImageAt(cell->image()->path(), info->copy());
        const QByteArray jpeg = result.value(QStringLiteral("image")).toByteArray();
        if (jpeg.isEmpty())
            continue;
        // The number rises for each picture that yields a JPEG, even if writing it then fails. If
        // the second of three pictures yields none, the files are cut1 and cut2; if its write
        // fails, they are cut1 and cut3.
        const QString file =
            folder + u'/' + cutDumpFileName(++number, info->identifier(), info->userInfo().value(LMPrintInfoTitleKey).toString());
        // QSaveFile writes to a temporary file and replaces the target on commit. After a short or
        // failed write, an existing file of that name stays as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) {
            LMLogError("can't write data to file: %@", file);
            continue;
        }
        LMLogDebug("dump cut %@ print: %@", QFileInfo(file).fileName(), info->identifier());
    }
}

QString PrintsDisplay::cutDumpFileName(int number, const QString &formatPath, const QString &optionTitle)
{
    // The parts come from the catalogue and the options file: they name a
    // file, never a folder.
    const auto clean = [](QString part) {
        part.replace(u'/', u'_');
        part.replace(u'\\', u'_');
        // These two names are special to the file system, so they are replaced when they make up
        // the whole part. Inside a longer part the dots stay, as in "../x", which becomes ".._x".
        if (part == QLatin1String("..") || part == QLatin1String("."))
            part = QStringLiteral("_");
        return part;
    };
    // Number 3, path "a/10x15" and title "Fill" give "cut3_a_10x15_Fill.jpg". The number is turned
    // into text first, so all three placeholders take strings.
    return platform::format(QStringLiteral("%@_%@_%@"), QStringLiteral("cut%1").arg(number), clean(formatPath),
                            clean(optionTitle))
        + QStringLiteral(".jpg");
}
