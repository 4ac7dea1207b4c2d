// The browser's answers to the grids, what a selection supports, the search
// fields and the sort, group and caption menus.
#include "browser/LMImageDisplay.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>

#include <algorithm>

#include "browser/BRImageView.h"
#include "browser/BRImageViewGroup.h"
#include "browser/LMImageDisplayHost.h"
#include "browser/LMImageInfoWindowController.h"
#include "browser/LMImageSortController.h"
#include "browser/LMRatingSearchField.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMCameraNode.h"
#include "images/LMDisplayNode.h"
#include "images/LMImageProvider.h"
#include "images/LMStyledTitle.h"
#include "images/LMiPhotoModel.h"
#include "images/LMiPhotoNode.h"

namespace {
// Each menu item carries its action's name under this property and its tag as data.
// validateMenuItem reads both to decide on the item's state.
const char *const kActionProperty = "lmAction";
const QString kSortAction = QStringLiteral("applySortingFromTag:");
const QString kOrderAction = QStringLiteral("setSortAscendingUsingTag:");
const QString kGroupAction = QStringLiteral("applyGroupingFromTag:");
const QString kInfoLineAction = QStringLiteral("setDisplayedInfoInImageViewUsingTag:");
const QString kSearchAction = QStringLiteral("setSearchCategoryFrom:");
const QString kToggleInfoAction = QStringLiteral("toggleInformation:");
const QString kOpenFolderAction = QStringLiteral("openFolder:");
const QString kRemoveFolderAction = QStringLiteral("removeFolderFromList:");
const QString kRevealAction = QStringLiteral("revealInFinder:");
const QString kOpenAction = QStringLiteral("openWithFinder:");
const QString kShowInEditorAction = QStringLiteral("showInEditor:");
const QString kEditInEditorAction = QStringLiteral("editInEditor:");
const QString kRankingFormat = QStringLiteral("Ranking%d");

// The caption-line settings by their codes 1 to 4.
const QString &infoLineSetting(int code)
{
    static const QString settings[] = {BRPrefsImageViewDisplaysCaptions, BRPrefsImageViewDisplaysDates,
                                       BRPrefsImageViewDisplaysRatings, BRPrefsImageViewDisplaysKeywords};
    return settings[std::clamp(code, 1, 4) - 1];
}

bool userBool(const QString &key)
{
    const QVariant value = BRPreferences::preferences()->keyValue(key);
    // A string needs its own reading: QVariant counts any text but an empty one, "0" and "false"
    // as true, so "NO" would come out as true.
    return value.typeId() == QMetaType::QString ? extensions::boolValue(value.toString()) : value.toBool();
}

// Tags of 1000 and more mark indented items and stand for tag - 1000.
int codeOfTag(int tag)
{
    // 1002 becomes 2, while 22 stays 22.
    return tag >= 1000 ? tag - 1000 : tag;
}

// The album name comes either as a styled title or as plain text; both end up as a plain string
// for the group headers.
QString plainName(const LMImageNode &node)
{
    const QVariant title = node.attributeForKey(LMNodeAlbumNameKey);
    if (title.canConvert<LMStyledTitle>())
        return title.value<LMStyledTitle>().name;
    return title.toString();
}

// A magnifier with the small arrow of a menu, drawn here so that no icon theme is needed.
QIcon searchIcon()
{
    QPixmap pixmap(32, 32);
    // The 32 pixels are 16 points at this ratio, so the coordinates below run from 0 to 16.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(90, 90, 90), 1.5));
    painter.drawEllipse(QPointF(6.5, 6.5), 4, 4);
    painter.drawLine(QPointF(9.5, 9.5), QPointF(12.5, 12.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 90, 90));
    painter.drawPolygon(QPolygonF{QPointF(11, 3), QPointF(15, 3), QPointF(13, 5.5)});
    return QIcon(pixmap);
}

// The arrays, sorting, grouping and filter live in this one shared controller. The menu actions
// write to it and the grid methods read the result from it.
LMImageSortController *stage()
{
    return LMImageSortController::sharedController();
}
} // namespace

// --- What the selection supports ---

QSet<int> LMImageDisplay::supportedSortingMethods()
{
    if (!m_supportedSortingMethods) {
        QSet<int> methods{LMImageSortController::SortNone};
        if (!(m_host && m_host->showingEvents())) {
            // The set mixes the criteria with the two order codes 11 and 22 that the Ascending and
            // Descending items use.
            methods = {10, 11, 22, 1, 2, 3, 4};
            if (!m_selectedGroups)
                m_selectedGroups = nodesWithChildrenAsFlatArray(m_selectedNodes);
            // A method stays only if no selected source rules it out: a single camera removes the
            // date, and a single source outside iPhoto removes rating and keyword.
            for (const LMImageNode::Ptr &node : std::as_const(*m_selectedGroups)) {
                if (dynamic_cast<LMCameraNode *>(node.get()))
                    methods.remove(LMImageSortController::SortDate);
                if (!dynamic_cast<LMiPhotoNode *>(node.get())) {
                    methods.remove(LMImageSortController::SortRating);
                    methods.remove(LMImageSortController::SortKeyword);
                }
            }
        }
        m_supportedSortingMethods = methods;
    }
    return *m_supportedSortingMethods;
}

// One group and one per source work for any selection outside the events overview; day and rating
// need the matching sort method. In the overview the set is empty, which disables the whole group
// menu.
QSet<int> LMImageDisplay::supportedGroupingMethods()
{
    if (!m_supportedGroupingMethods) {
        QSet<int> methods;
        if (!(m_host && m_host->showingEvents())) {
            const QSet<int> sorting = supportedSortingMethods();
            methods = {LMImageSortController::GroupAll, LMImageSortController::GroupPerNode};
            if (sorting.contains(LMImageSortController::SortDate))
                methods << LMImageSortController::GroupByDay;
            if (sorting.contains(LMImageSortController::SortRating))
                methods << LMImageSortController::GroupByRating;
        }
        m_supportedGroupingMethods = methods;
    }
    return *m_supportedGroupingMethods;
}

// The codes 1 to 4 are the same as those of the sort criteria, so a line can be shown below the
// pictures when they can be sorted by it. In the events overview nothing is offered.
QSet<int> LMImageDisplay::supportedDisplayedInfos()
{
    if (!m_supportedDisplayedInfos) {
        const QSet<int> sorting = supportedSortingMethods();
        const bool events = m_host && m_host->showingEvents();
        QSet<int> infos;
        if (sorting.contains(1))
            infos << 1;
        if (sorting.contains(2))
            infos << 2;
        if (sorting.contains(3) && !events)
            infos << 3;
        if (sorting.contains(4) && !events)
            infos << 4;
        m_supportedDisplayedInfos = infos;
    }
    return *m_supportedDisplayedInfos;
}

// 0 is the search by text and 1 the search by rating, the same numbers as the tags in the search
// menu.
QSet<int> LMImageDisplay::supportedSearchMethods()
{
    if (!m_supportedSearchMethods) {
        const QSet<int> sorting = supportedSortingMethods();
        QSet<int> methods;
        if (sorting.contains(LMImageSortController::SortCaption))
            methods << 0;
        if (sorting.contains(LMImageSortController::SortRating) && !(m_host && m_host->showingEvents()))
            methods << 1;
        m_supportedSearchMethods = methods;
    }
    return *m_supportedSearchMethods;
}

// --- Setting up a reload ---

void LMImageDisplay::prepareImagesForView(BRImageView *view)
{
    if (!m_selectedGroups)
        m_selectedGroups = nodesWithChildrenAsFlatArray(m_selectedNodes);
    if (view)
        applyDisplayOptionsToImageView(view);
    resortAndFilterCurrentSelection();
}

// Has two speeds. When the controller holds no arrays, the pictures are fetched and sorting,
// grouping and search category are set again; otherwise only the filter is renewed. Typing in the
// search field therefore doesn't fetch the pictures again.
void LMImageDisplay::resortAndFilterCurrentSelection()
{
    if (!m_selectedGroups)
        m_selectedGroups = nodesWithChildrenAsFlatArray(m_selectedNodes);
    if (!stage()->imageArrays()) {
        const bool events = m_host && m_host->showingEvents();
        const QSet<int> grouping = supportedGroupingMethods();
        // The events overview is grouped by source, one group per event. Elsewhere the user's last
        // choice is taken if the selection supports it, else one group.
        const int groupCriteria = events ? LMImageSortController::GroupPerNode
                                         : (grouping.contains(m_previousGroupingOption) ? m_previousGroupingOption
                                                                                        : LMImageSortController::GroupAll);
        // 1. Any grouping but one per album takes a library's master album
        // for all its pictures, so the records of its other albums, which
        // can be thousands, are made only when grouped per album.
        qsizetype master = -1;
        if (groupCriteria != LMImageSortController::GroupPerNode) {
            for (qsizetype i = 0; i < m_selectedGroups->size() && master < 0; ++i) {
                // The loop stops at the first master album, so with several libraries selected one
                // master is used.
                if (m_selectedGroups->at(i)->attributeForKey(LMNodeMasterKey).toBool())
                    master = i;
            }
        }
        // Remembered for applyGroupingFromTag, which has to fetch the albums left out here once
        // the user groups by source.
        m_arraysHoldMasterOnly = master >= 0;
        LMImageGroups arrays;
        if (master < 0) {
            for (const QVariant &images : imagesOfNodes(*m_selectedGroups))
                arrays << images.toList();
        } else {
            // The others get an empty list, not none, so the arrays keep the order and number of
            // the selected groups: with three groups and the master second, the sizes are 0, n and
            // 0.
            for (qsizetype i = 0; i < m_selectedGroups->size(); ++i)
                arrays << (i == master ? m_selectedGroups->at(i)->images() : QVariantList());
        }
        stage()->setImageArrays(arrays, visibleRectKey());
        // 2. Keep a sorting the source supports.
        const QSet<int> sorting = supportedSortingMethods();
        // The user's sorting is looked up again for each new selection, so one that a source can't
        // offer comes back when a later source supports it.
        stage()->setSortCriteria(events ? LMImageSortController::SortNone
                                        : (sorting.contains(m_previousSortingOption) ? m_previousSortingOption
                                                                                      : LMImageSortController::SortNone));
        // 3. Set the grouping.
        stage()->setGroupCriteria(groupCriteria);
        // 4. The reload under way serves: no second one from inside it.
        if (!supportedSearchMethods().contains(m_previousSearchCategory)) {
            if (m_activeSearchField == activeTextField())
                activeTextField()->clear();
            else
                activeRatingField()->setIntValue(0);
            // changeSearchCategory ends in reloadAtOnce, which returns early while this flag is
            // set.
            m_inReload = true;
            changeSearchCategory(0);
            m_inReload = false;
        }
        // 5. Update the search menu.
        updateSearchMenu();
    }
    // Runs on both paths, since a new text or rating has to reach the controller even when the
    // arrays are kept.
    rebuildFilter();
}

// Builds the filter from the field of the current category in the active pair. When the field
// yields no filter, an empty one is set, which removes the previous filter.
void LMImageDisplay::rebuildFilter()
{
    std::optional<LMImageFilter> filter;
    if (m_searchCategory == 0) {
        const QString text = activeTextField()->text();
        filter = LMImageFilter::textFilter(text);
        if (filter) {
            LMLogDebug("%@", text.trimmed());
            LMLogDebug("performFilter = YES");
        }
    } else if (m_searchCategory == 1) {
        filter = LMImageFilter::ratingFilter(activeRatingField()->intValue());
    }
    stage()->setPredicate(filter);
}

void LMImageDisplay::updateSearchMenu()
{
    const bool supported = supportedSearchMethods().contains(1);
    // The item is hidden, not disabled, when one of the selected sources has no ratings.
    m_ratingSearchItem->setVisible(supported);
}

// --- Display options ---

void LMImageDisplay::applyDisplayOptionsToImageView(BRImageView *view)
{
    if (!view)
        return;
    BRPreferences *preferences = BRPreferences::preferences();
    view->setBackgroundColorWhite(float(backgroundWhiteSetting(preferences->keyValue(BRPrefsImageViewBackgroundColorWhite))));
    view->setDrawsBordersAroundImages(userBool(BRPrefsImageViewDrawsBorders));
    view->setDrawsShadows(userBool(BRPrefsImageViewDrawsShadows));
    const QSet<int> infos = supportedDisplayedInfos();
    view->setDisplaysImageCaptions(infos.contains(1) && userBool(infoLineSetting(1)));
    view->setDisplaysImageDates(infos.contains(2) && userBool(infoLineSetting(2)));
    view->setDisplaysImageRatings(infos.contains(3) && userBool(infoLineSetting(3)));
    view->setDisplaysImageKeywords(infos.contains(4) && userBool(infoLineSetting(4)));
}

// Turns a percentage into the 0 to 1 the view expects: 50 gives 0.5, 250 is cut to 1.0, and a
// missing or unreadable value gives 0.165.
double LMImageDisplay::backgroundWhiteSetting(const QVariant &value)
{
    // Older Preferences windows stored a switch here: it reads as the default grey.
    constexpr double kDefaultPercent = 16.5;
    if (value.typeId() == QMetaType::Bool)
        return kDefaultPercent / 100.0;
    bool ok = false;
    const double percent = value.toDouble(&ok);
    return std::clamp(ok ? percent : kDefaultPercent, 0.0, 100.0) / 100.0;
}

// --- Menu actions ---

void LMImageDisplay::reloadAtOnce()
{
    if (!m_host || m_inReload)
        return;
    m_host->showImageLoadProgress();
    m_host->reloadImageViewForNodes(m_selectedNodes, false);
}

// Codes 1 to 4 switch their own line on or off, so several can be on together. Any other code,
// such as the 0 of "Nothing", turns the four off. This writes preferences and asks for no reload.
void LMImageDisplay::setDisplayedInfoInImageViewUsingTag(int tag)
{
    const int code = codeOfTag(tag);
    BRPreferences *preferences = BRPreferences::preferences();
    if (code >= 1 && code <= 4) {
        preferences->setValue(!userBool(infoLineSetting(code)), infoLineSetting(code));
        return;
    }
    for (int line = 1; line <= 4; ++line)
        preferences->setValue(false, infoLineSetting(line));
}

void LMImageDisplay::setSortAscendingUsingTag(int tag)
{
    // Whatever isn't the ascending code counts as descending, so the controller gets no other
    // value.
    stage()->setSortOrder(codeOfTag(tag) == LMImageSortController::Ascending ? LMImageSortController::Ascending
                                                                           : LMImageSortController::Descending);
    reloadAtOnce();
}

void LMImageDisplay::applySortingFromTag(int tag)
{
    const int code = codeOfTag(tag);
    stage()->setSortCriteria(code);
    // In the events overview the choice isn't remembered, since there the sorting is set to none
    // and would overwrite what the user picked for albums.
    if (!(m_host && m_host->showingEvents()))
        m_previousSortingOption = code;
    reloadAtOnce();
}

// Sets the grouping and reloads. If a library's master album stood in for its albums, grouping by
// source drops the arrays, so that the reload finds none and fetches the pictures of each album.
void LMImageDisplay::applyGroupingFromTag(int tag)
{
    const int code = codeOfTag(tag);
    stage()->setGroupCriteria(code);
    // Grouped per album, the albums left empty must be filled in.
    if (code == LMImageSortController::GroupPerNode && m_arraysHoldMasterOnly)
        stage()->setImageArrays(std::nullopt, QVariant());
    if (!(m_host && m_host->showingEvents())) {
        BRPreferences::preferences()->setValue(code, BRPrefsImageViewDrawsGroups);
        // Must be set before the reload: when the arrays were dropped,
        // resortAndFilterCurrentSelection takes the grouping from here and not from the
        // controller.
        m_previousGroupingOption = code;
    }
    reloadAtOnce();
}

void LMImageDisplay::setSearchCategoryFrom(int tag)
{
    m_searchCategory = codeOfTag(tag);
    changeSearchCategory(m_searchCategory);
}

void LMImageDisplay::ratingSearchFieldCanceled()
{
    // Cancelling a search by rating leads back to the text field and so to the text filter.
    changeSearchCategory(0);
}

// Switches both pairs of fields to text or rating and reloads. The menu, the cancel button of the
// rating field and a change to a source without ratings all come through here.
void LMImageDisplay::changeSearchCategory(int category)
{
    m_searchCategory = category;
    // Both pairs show the category; the active field stays in its pair.
    const bool designer = activeTextField() == m_searchFieldBookView;
    // The pair was looked up before this, because activeTextField reads m_activeSearchField, which
    // the branches below change.
    if (category != 0) {
        m_searchStack->setCurrentWidget(m_ratingSearchField);
        m_searchStackBookView->setCurrentWidget(m_ratingSearchFieldBookView);
        m_activeSearchField = designer ? static_cast<QWidget *>(m_ratingSearchFieldBookView) : m_ratingSearchField;
    } else {
        m_searchStack->setCurrentWidget(m_searchField);
        m_searchStackBookView->setCurrentWidget(m_searchFieldBookView);
        m_searchField->setPlaceholderText(LMLocalizedString(QStringLiteral("Search")));
        m_searchFieldBookView->setPlaceholderText(LMLocalizedString(QStringLiteral("Search")));
        m_activeSearchField = designer ? static_cast<QWidget *>(m_searchFieldBookView) : m_searchField;
    }
    // Outside the events overview the category is remembered; resortAndFilterCurrentSelection
    // checks it against the next selection.
    if (!(m_host && m_host->showingEvents()))
        m_previousSearchCategory = category;
    reloadAtOnce();
}

void LMImageDisplay::controlTextDidChange(QObject *field)
{
    // Fields also change while the other pair is in use, for example when copySearchFields fills
    // them. Just the active field may start a reload.
    if (field != m_activeSearchField)
        return;
    reloadAtOnce();
}

// Builds one menu and two pairs of fields, one for the main window and one beside the editors. The
// menu comes first, because both pairs are connected to it.
void LMImageDisplay::buildSearch()
{
    m_searchStack = new QStackedWidget;
    m_searchStack->setObjectName(QStringLiteral("searchFields"));
    m_searchMenu = new QMenu(m_searchStack);
    // The returned item lets the caller keep the rating item, which updateSearchMenu hides and
    // shows.
    auto addSearchItem = [this](const char *title, int tag) {
        QAction *item = m_searchMenu->addAction(LMLocalizedString(QString::fromUtf8(title)));
        item->setProperty(kActionProperty, kSearchAction);
        item->setData(tag);
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, tag] { setSearchCategoryFrom(tag); });
        return item;
    };
    addSearchItem("Search by Text", 0);
    m_ratingSearchItem = addSearchItem("Search by Rating", 1);
    // The marks are set when the menu opens, so they are right even if the category was changed by
    // other means, such as cancelling the rating field.
    connect(m_searchMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : m_searchMenu->actions())
            item->setChecked(item->data().toInt() == m_searchCategory);
    });

    // The first stack exists already, as it is the parent of the menu; one that is still null is
    // made by buildSearchPair.
    buildSearchPair(m_searchStack, m_searchField, m_ratingSearchField, QString());
    buildSearchPair(m_searchStackBookView, m_searchFieldBookView, m_ratingSearchFieldBookView, QStringLiteral("BookView"));
    m_activeSearchField = m_searchField;
}

// The pointers are passed by reference and filled in here, so one method serves both pairs. The
// suffix keeps their object names apart.
void LMImageDisplay::buildSearchPair(QStackedWidget *&stack, QLineEdit *&textField, LMRatingSearchField *&ratingField,
                                     const QString &nameSuffix)
{
    if (!stack) {
        stack = new QStackedWidget;
        stack->setObjectName(QStringLiteral("searchFields") + nameSuffix);
    }
    textField = new QLineEdit(stack);
    // A local copy for the lambdas below: they keep the pointer itself, not the reference
    // parameter, which is gone when this method returns.
    QLineEdit *text = textField;
    text->setObjectName(QStringLiteral("searchField") + nameSuffix);
    text->setPlaceholderText(LMLocalizedString(QStringLiteral("Search")));
    text->setClearButtonEnabled(true);
    QAction *menuButton = text->addAction(searchIcon(), QLineEdit::LeadingPosition);
    menuButton->setToolTip(LMLocalizedString(QStringLiteral("Search")));
    connect(menuButton, &QAction::triggered, this,
            [this, text] { m_searchMenu->popup(text->mapToGlobal(QPoint(0, text->height()))); });
    // The field passes itself along, so controlTextDidChange can tell which of the two pairs has
    // changed.
    connect(text, &QLineEdit::textChanged, this, [this, text] { controlTextDidChange(text); });

    ratingField = new LMRatingSearchField(stack);
    LMRatingSearchField *rating = ratingField;
    rating->setObjectName(QStringLiteral("ratingSearchField") + nameSuffix);
    rating->setSearchMenu(m_searchMenu);
    connect(rating, &LMRatingSearchField::valueChanged, this, [this, rating] { controlTextDidChange(rating); });
    connect(rating, &LMRatingSearchField::canceled, this, [this] { ratingSearchFieldCanceled(); });

    // The first widget added is the one a stack shows, so a new pair starts with the text search.
    stack->addWidget(text);
    stack->addWidget(rating);
    // Fixed to the height of the text field, so the rows around it don't jump when the rating
    // field takes its place.
    stack->setFixedHeight(text->sizeHint().height());
}

// Builds the menu on the first call and returns the same one afterwards. Nothing in it is enabled
// or checked here: that happens each time it opens.
QMenu *LMImageDisplay::browserMenu()
{
    if (m_browserMenu)
        return m_browserMenu;
    m_browserMenu = new QMenu(LMLocalizedString(QStringLiteral("Pictures")));
    // Adds an item with its action name and tag, the two things validateMenuItem goes by. An item
    // made without this helper would have no name and be disabled there.
    auto add = [this](QMenu *menu, const char *title, const QString &action, int tag, std::function<void()> run) {
        QAction *item = menu->addAction(LMLocalizedString(QString::fromUtf8(title)));
        item->setProperty(kActionProperty, action);
        item->setData(tag);
        connect(item, &QAction::triggered, this, std::move(run));
        return item;
    };
    QMenu *sort = m_browserMenu->addMenu(LMLocalizedString(QStringLiteral("Sort By")));
    // The tags are the controller's own codes: validateMenuItem compares them directly with its
    // current criteria, so they must stay equal.
    const std::pair<const char *, int> criteria[] = {
        {"No Sorting", 10}, {"Caption", 1}, {"Date", 2}, {"Rating", 3}, {"Keyword", 4}};
    // The tag is copied into the lambda under its own name, because a structured binding can't be
    // captured directly before C++20.
    for (const auto &[title, tag] : criteria)
        add(sort, title, kSortAction, tag, [this, tag = tag] { applySortingFromTag(tag); });
    sort->addSeparator();
    add(sort, "Ascending", kOrderAction, 11, [this] { setSortAscendingUsingTag(11); });
    add(sort, "Descending", kOrderAction, 22, [this] { setSortAscendingUsingTag(22); });
    QMenu *group = m_browserMenu->addMenu(LMLocalizedString(QStringLiteral("Group By")));
    // These codes count separately from the sort codes: 3 is the grouping by source here but the
    // rating in the sort menu.
    const std::pair<const char *, int> groupings[] = {
        {"Source", 3}, {"One Group", 4}, {"Day", 1}, {"Rating", 5}};
    for (const auto &[title, tag] : groupings)
        add(group, title, kGroupAction, tag, [this, tag = tag] { applyGroupingFromTag(tag); });
    QMenu *lines = m_browserMenu->addMenu(LMLocalizedString(QStringLiteral("Show Below Pictures")));
    const std::pair<const char *, int> infos[] = {{"Caption", 1}, {"Date", 2}, {"Rating", 3}, {"Keywords", 4}};
    for (const auto &[title, tag] : infos)
        add(lines, title, kInfoLineAction, tag, [this, tag = tag] { setDisplayedInfoInImageViewUsingTag(tag); });
    lines->addSeparator();
    add(lines, "Nothing", kInfoLineAction, 0, [this] { setDisplayedInfoInImageViewUsingTag(0); });
    m_browserMenu->addSeparator();
    // The picture is looked up when the item is chosen, not when the menu is built, so it fits the
    // selection of that moment.
    add(m_browserMenu, "Show Photo Info", kToggleInfoAction, 0, [this] { toggleInformation(singleSelectedImage()); });
    add(m_browserMenu, "Show Original File", kRevealAction, 0, [this] { revealInFinder(singleSelectedImage()); });
    add(m_browserMenu, "Open With Finder", kOpenAction, 0, [this] { openWithFinder(singleSelectedImage()); });
    add(m_browserMenu, "Show in iPhoto", kShowInEditorAction, 0, [this] { showInEditor(singleSelectedImage()); });
    add(m_browserMenu, "Edit in iPhoto", kEditInEditorAction, 0, [this] { editInEditor(singleSelectedImage()); });
    m_browserMenu->addSeparator();
    add(m_browserMenu, "Add Folder...", kOpenFolderAction, 0, [this] { openFolder(); });
    add(m_browserMenu, "Remove from List", kRemoveFolderAction, 0, [this] { removeFolderFromList(); });
    // Finds the three submenus made above. They need their own connection, since each announces
    // its opening itself.
    QList<QMenu *> menus = m_browserMenu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    menus << m_browserMenu;
    for (QMenu *menu : std::as_const(menus)) {
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            for (QAction *item : menu->actions()) {
                // An entry that opens a submenu has no action name and would be disabled, which
                // would lock the submenu; it is skipped.
                if (!item->isSeparator() && !item->menu())
                    validateMenuItem(item);
            }
        });
    }
    return m_browserMenu;
}

// Sets an item's state from its action name and tag and returns whether it is enabled. An unknown
// name leaves it disabled.
bool LMImageDisplay::validateMenuItem(QAction *item)
{
    const QString action = item->property(kActionProperty).toString();
    const int tag = item->data().toInt();
    const int code = codeOfTag(tag);
    bool enabled = false;
    // Stays empty for plain commands, so that they don't get a check mark.
    std::optional<bool> checked;
    if (action == kOrderAction) {
        checked = code == stage()->sortOrder();
        // Without a sorting there is no order to turn round, so both order items are grey, though
        // one keeps its mark.
        enabled = stage()->sortCriteria() != LMImageSortController::SortNone;
    } else if (action == kSortAction) {
        checked = code == stage()->sortCriteria();
        enabled = supportedSortingMethods().contains(code);
    } else if (action == kGroupAction) {
        checked = code == stage()->groupCriteria();
        enabled = supportedGroupingMethods().contains(code);
    } else if (action == kInfoLineAction) {
        if (code >= 1 && code <= 4) {
            checked = userBool(infoLineSetting(code));
            enabled = supportedDisplayedInfos().contains(code);
        } else {
            // "Nothing" is marked when none of the four lines is switched on. This looks at the
            // settings, not at what the selection supports.
            checked = !userBool(infoLineSetting(1)) && !userBool(infoLineSetting(2)) && !userBool(infoLineSetting(3))
                      && !userBool(infoLineSetting(4));
            enabled = true;
        }
    } else if (action == kOpenFolderAction || action == kSearchAction) {
        enabled = true;
    } else if (action == kRemoveFolderAction) {
        // The first selected source decides, and a node that is no LMDisplayNode can't be removed.
        LMDisplayNode *node = m_selectedNodes.isEmpty() ? nullptr : dynamic_cast<LMDisplayNode *>(m_selectedNodes.first().get());
        enabled = node && node->isRemovable();
    } else if (action == kRevealAction || action == kOpenAction) {
        enabled = singleSelectedImage() != nullptr;
    } else if (action == kShowInEditorAction || action == kEditInEditorAction) {
        const std::shared_ptr<BRImage> image = singleSelectedImage();
        // Needs a single selected picture that is in the iPhoto library; a picture from a plain
        // folder leaves both items grey.
        enabled = image && LMiPhotoModel::sharedModel()->isImageInLibrary(*image);
    } else if (action == kToggleInfoAction) {
        enabled = true;
        // One item does both jobs, so its text has to follow the info window each time the menu
        // opens.
        item->setText(LMLocalizedString(LMImageInfoWindowController::sharedInfo()->isVisible()
                                             ? QStringLiteral("Hide Photo Info")
                                             : QStringLiteral("Show Photo Info")));
    }
    if (checked) {
        // Clicking a checkable item flips its mark, so the mark is set anew from the real state at
        // the next opening.
        item->setCheckable(true);
        item->setChecked(*checked);
    }
    item->setEnabled(enabled);
    return enabled;
}

// --- Grid data source ---

unsigned LMImageDisplay::numberOfCellsInImageView(BRImageView *)
{
    return unsigned(stage()->groupStarts().back());
}

// Finds the group by binary search, or -1 for an index outside the cells. With starts 0, 4, 4, 9
// index 3 is in group 0, and index 4 is in group 2: the search goes past both fours and so skips
// the empty group 1.
int LMImageDisplay::groupNumberOfCell(int index)
{
    const std::vector<int> &starts = stage()->groupStarts();
    if (index < 0 || index >= starts.back())
        return -1;
    return int(std::upper_bound(starts.begin(), starts.end(), index) - starts.begin()) - 1;
}

QVariantMap LMImageDisplay::imageViewNeedsImageAtIndex(BRImageView *, int index)
{
    // The events overview's cells stand for events and start with their key pictures.
    if (m_host && m_host->showingEvents() && !stage()->predicate())
        return eventsViewNeedsImageAtIndex(nullptr, index, LMIPEventsKeyPictureModifier);
    const int group = groupNumberOfCell(index);
    if (group < 0) {
        LMLogError("imageViewNeeds %d but NOTFOUND", index);
        return {};
    }
    // The start of the group is taken off to get the place inside it: with starts 0, 4, 4, 9 cell
    // 6 is number 2 of group 2. This needs the starts and the arrays to belong to the same result.
    return stage()->finalImageArrays().at(group).at(index - stage()->groupStarts()[group]).toMap();
}

// Here the index is the number of an event, not of a picture, and the modifier says which picture
// of it to show. The answer is that picture's record with the event's name, count and last date
// put in, so the grid can draw it like a picture.
QVariantMap LMImageDisplay::eventsViewNeedsImageAtIndex(LMIPEventsView *, int index, int modifier)
{
    const LMImageGroups &events = stage()->finalImageArrays();
    if (index < 0 || index >= int(events.size()))
        return {};
    const QVariantList &pictures = events.at(index);
    const int n = int(pictures.size());
    if (n == 0) {
        LMLogException("eventsViewNeeds %d with modifier %d but NOTFOUND", index, modifier);
        return {};
    }
    // Wraps in both directions, so moving past either end goes round: with 5 pictures, 7 gives 2
    // and -1 gives 4. Adding n before the second remainder is needed because % keeps the minus
    // sign in C++.
    const int m = (modifier % n + n) % n;
    const LMImageNode::Ptr node = LMImageNode::nodeFromVariant(pictures.at(m).toMap().value(LMImageRecordNodeKey));
    QVariantMap answer;
    // This value asks for the event's key picture and isn't an offset. The picture at m then
    // serves just to reach the node, which knows its key picture.
    if (modifier == LMIPEventsKeyPictureModifier) {
        const std::optional<QVariantMap> key = node ? node->keyImage() : std::nullopt;
        if (!key)
            return {};
        answer = *key;
    } else {
        answer = pictures.at(m).toMap();
    }
    answer.insert(QStringLiteral("name"), node ? node->attributeForKey(LMNodeAlbumNameKey).value<LMStyledTitle>().name : QString());
    // The count takes the place of the keywords, which replaces those of the shown picture.
    answer.insert(LMImageRecordKeywordsKey, QStringList{BRImageViewGroup::countText(n)});
    // Together with the record's own date this gives a second one, taken from the last picture in
    // the event's current order.
    answer.insert(QStringLiteral("Date2"), pictures.at(n - 1).toMap().value(LMImageRecordDateKey));
    return answer;
}

bool LMImageDisplay::eventsViewIsFiltered(LMIPEventsView *)
{
    return stage()->predicate().has_value();
}

unsigned LMImageDisplay::numberOfGoupsInImageView(BRImageView *)
{
    // One less than the entries, because the last one is the total and starts no group.
    return unsigned(stage()->groupStarts().size() - 1);
}

unsigned LMImageDisplay::numberOfCellsGroupNumber(unsigned group, BRImageView *)
{
    const std::vector<int> &starts = stage()->groupStarts();
    // The difference between neighbouring starts is the size, and a number past the last group
    // gives 0. Comparing group + 1 keeps the total from being taken for a group.
    return group + 1 < starts.size() ? unsigned(starts[group + 1] - starts[group]) : 0;
}

unsigned LMImageDisplay::indexOfGroupNumber(unsigned group, BRImageView *)
{
    const std::vector<int> &starts = stage()->groupStarts();
    // A number past the end is cut to the last entry, so the answer is the total, one past the
    // last cell.
    return unsigned(starts[std::min<std::size_t>(group, starts.size() - 1)]);
}

unsigned LMImageDisplay::numberOfGroupAtIndex(unsigned index, BRImageView *)
{
    // For a cell outside the groups the -1 turns into the largest unsigned number, so callers must
    // compare with that and not test for a negative value.
    return unsigned(groupNumberOfCell(int(index)));
}

unsigned LMImageDisplay::numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view)
{
    const int group = groupNumberOfCell(int(index));
    return group < 0 ? 0 : numberOfCellsGroupNumber(unsigned(group), view);
}

// Describes the group a cell belongs to, for its header. The index is that of a cell, not of a
// group. The answer is the cell's record with the name, the count and some source attributes added
// or replaced.
QVariantMap LMImageDisplay::imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index)
{
    const int group = groupNumberOfCell(int(index));
    const QVariantMap record = group < 0 ? QVariantMap() : imageViewNeedsImageAtIndex(view, int(index));
    const LMImageNode::Ptr node = LMImageNode::nodeFromVariant(record.value(LMImageRecordNodeKey));
    // Each missing part is logged by itself, so the log shows which step failed. The record goes
    // back as it is, perhaps empty, without the header entries.
    if (record.isEmpty() || !node || group < 0) {
        if (record.isEmpty())
            LMLogException("No Image for Group at %d", int(index));
        if (!node)
            LMLogException("No Node for Group at %d", int(index));
        if (group < 0)
            LMLogException("No Array for Group at %d", int(index));
        return record;
    }
    QVariantMap answer = record;
    switch (stage()->groupCriteria()) {
    case LMImageSortController::GroupByDay:
        // The day is worked out from this one picture; the others in the group share it, so
        // whichever cell is asked gives the same header.
        answer.insert(QStringLiteral("name"), extensions::onlyDateString(LMImageSortController::dayOfRecord(record)));
        break;
    case LMImageSortController::GroupByRating: {
        const int rating = record.value(LMImageRecordRatingKey).toInt();
        const QString key = platform::format(kRankingFormat, rating);
        const QString title = LMLocalizedString(key);
        // When there is no translation the key comes back unchanged; then the bare number is
        // shown, so a rating of 3 reads "3" and not "Ranking3".
        answer.insert(QStringLiteral("name"), title == key ? QString::number(rating) : title);
        break;
    }
    default:
        answer.insert(QStringLiteral("name"), plainName(*node));
        break;
    }
    for (const QString &key : {LMNodeIsIPhotoEventKey, QStringLiteral("album type")}) {
        const QVariant value = node->attributeForKey(key);
        // Attributes the node doesn't have are left out, so the grid can tell a missing one from
        // one that is false.
        if (value.isValid())
            answer.insert(key, value);
    }
    answer.insert(QStringLiteral("drawImage"), true);
    answer.insert(QStringLiteral("count"), QString::number(numberOfCellsGroupNumber(unsigned(group), view)));
    return answer;
}

// --- Grid delegate ---

void LMImageDisplay::imageViewDoubleClickedIndex(BRImageView *view, int)
{
    if (!m_host || !view)
        return;
    // In the events overview a double click opens the events.
    if (m_host->showingEvents() && !stage()->predicate()) {
        openSelectedEvents(view);
        return;
    }
    QVariantList images;
    // An index without a picture is passed over, so fewer pictures than selected cells may be
    // handed on.
    for (int index : view->selectedIndexes()) {
        // Records carry what the screens read of a picture; a bare path does too.
        if (const std::shared_ptr<BRImage> image = view->imageAtIndex(index)) {
            const QVariantMap record = image->attributes();
            images << (record.isEmpty() ? QVariant(image->path()) : QVariant(record));
        }
    }
    m_host->processImages(images);
}

void LMImageDisplay::imageViewChangedSelection(BRImageView *view)
{
    // In the events overview the selected cells are events, so their number isn't shown as a
    // number of pictures.
    if (m_host && view && !m_host->showingEvents())
        m_host->showNumberOfSelectedImages(int(view->selectedIndexes().size()));
    LMImageInfoWindowController *info = LMImageInfoWindowController::sharedInfo();
    // Follows the selection while the info window is open, but doesn't open it.
    if (info->isVisible())
        info->showWindowForSender(view);
}

QMenu *LMImageDisplay::imageViewNeedsContextMenuForCellAtIndex(BRImageView *view, int index)
{
    BRPreferences *preferences = BRPreferences::preferences();
    // The menu is on by default: it is turned off when the key is present and false, and a missing
    // key leaves it on.
    if (preferences->hasBundleKey(BRPrefsImageViewHasContextMenu) && !preferences->bundleBoolValue(BRPrefsImageViewHasContextMenu))
        return nullptr;
    if (groupNumberOfCell(index) < 0)
        return nullptr;
    const QVariantMap record = imageViewNeedsImageAtIndex(view, index);
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->addImageAtPath(
        record.value(LMImageRecordImagePathKey).toString(), record.value(LMImageRecordThumbPathKey).toString());
    if (!image)
        return nullptr;
    // The record is attached before the menu is built, so the menu works with the same values the
    // grid shows.
    image->setAttributes(record);
    QMenu *menu = LMImageInfoWindowController::infoMenuForImage(image);
    // The lambda holds a share in the picture, which keeps it alive as long as the connection
    // lasts, even if the grid is reloaded while the menu is open.
    connect(menu, &QMenu::triggered, this, [this, image](QAction *item) {
        // The menu is built by the info window's class, so its items are told apart by the action
        // name they carry; one with another name does nothing here.
        const QString action = item->property(kActionProperty).toString();
        if (action == kToggleInfoAction)
            toggleInformation(image);
        else if (action == QLatin1String("revealInFinder:"))
            revealInFinder(image);
        else if (action == QLatin1String("openWithFinder:"))
            openWithFinder(image);
        else if (action == QLatin1String("showInEditor:"))
            showInEditor(image);
        else if (action == QLatin1String("editInEditor:"))
            editInEditor(image);
    });
    return menu;
}
