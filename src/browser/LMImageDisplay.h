#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>

#include <memory>
#include <optional>

#include "browser/BRImageViewDataSource.h"
#include "browser/BRImageViewDelegate.h"
#include "browser/LMEventDetailsView.h"
#include "browser/LMIPEventsViewDataSource.h"
#include "browser/LMImageSortController.h"
#include "chrome/LMSplitView.h"
#include "images/LMImageNode.h"
#include "images/LMSortedContainerNode.h"

class BRImage;
class LMImageDisplayHost;
class LMImageProvider;
class LMImageNodeCell;
class LMPopUpButton;
class LMRatingSearchField;
class LMSourceListModel;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QStackedWidget;
class QTreeView;
class QWidget;
struct Notification;

// The picture-source side of the image browser: starts the configured
// picture sources, merges their nodes into one source list, turns the user's
// choice into the selected source nodes whose pictures the grids show, and
// answers the grids as their data source and delegate through the shared
// sort, group and filter stage. Also the search fields, the sort, group and
// caption menus and the picture commands. One instance, main thread only.
class LMImageDisplay : public QObject,
                       public BRImageViewDataSource,
                       public BRImageViewDelegate,
                       public LMIPEventsViewDataSource,
                       public LMSplitViewDelegate,
                       public LMEventDetailsViewDataSource,
                       public LMEventDetailsViewDelegate
{
    Q_OBJECT

public:
    // host: not owned, may be null (nothing is reloaded then).
    explicit LMImageDisplay(LMImageDisplayHost *host = nullptr, QObject *parent = nullptr);
    ~LMImageDisplay() override;

    // Not owned; null: nothing is reloaded.
    void setHost(LMImageDisplayHost *host) { m_host = host; }
    // The set-up: fields, observations, the first start of the sources and
    // the grouping last chosen.
    void awakeFromNib();

    // --- Source list ---
    QWidget *sourcePane();
    QTreeView *outlineView() const { return m_outlineView; }
    LMSourceListModel *outlineModel() const { return m_model; }
    // Moves the source pane into container (null: leaves it where it is).
    void displayOutlineViewInView(QWidget *container);
    const QList<LMImageNode::Ptr> &selectedNodes() const { return m_selectedNodes; }
    LMImageNode::Ptr selectedEvents() const { return m_selectedEvents; }
    LMImageNode::Ptr rootNode() const { return m_rootNode; }
    QList<LMImageProvider *> providers() const { return m_providers; }

    void reloadProviders();
    void refreshStructure(LMImageProvider *provider);
    LMImageNode::Ptr categoryNodeForSharedRoot(const QString &name);
    LMImageNode::Ptr separatorNodeForProvider(LMImageProvider *provider);
    void restoreSelectionInOutlineView();
    void setNextNodeSelectionMode(int mode) { m_selectionMode = mode; }
    void setExpandedNodes(LMImageNode *node);
    void outlineViewSelectionDidChange();
    QVariantList imagesOfNodes(const QList<LMImageNode::Ptr> &nodes) const;
    QList<LMImageNode::Ptr> nodesWithChildrenAsFlatArray(const QList<LMImageNode::Ptr> &nodes) const;
    void providerNodesChanged(const Notification &note);
    void providerReadFailed(const Notification &note);

    // --- Folders and picture commands ---
    void openFolder();
    // The chooser's answer: OK adds the folders and selects them.
    void openPanelDidEnd(bool accepted, const QStringList &paths);
    void removeFolderFromList();
    void showInEditor(const std::shared_ptr<BRImage> &image);
    void editInEditor(const std::shared_ptr<BRImage> &image);
    void showInfo(const std::shared_ptr<BRImage> &image);
    void toggleInformation(const std::shared_ptr<BRImage> &image);
    void revealInFinder(const std::shared_ptr<BRImage> &image);
    void openWithFinder(const std::shared_ptr<BRImage> &image);
    // The picture of exactly one selected cell, else null.
    std::shared_ptr<BRImage> singleSelectedImage() const;
    QString selectedAlbumNameForImage(const BRImage &image) const override;

    // --- Scroll position memory ---
    void saveImageViewDisplayRect();

    // --- What the selection supports (index sets of codes) ---
    QSet<int> supportedSortingMethods();
    QSet<int> supportedGroupingMethods();
    QSet<int> supportedDisplayedInfos();
    QSet<int> supportedSearchMethods();

    // --- Reloads, search and menus ---
    void resortAndFilterCurrentSelection();
    void applyDisplayOptionsToImageView(BRImageView *view);
    void setDisplayedInfoInImageViewUsingTag(int tag);
    void setSortAscendingUsingTag(int tag);
    void applySortingFromTag(int tag);
    void applyGroupingFromTag(int tag);
    void setSearchCategoryFrom(int tag);
    void changeSearchCategory(int category);
    void ratingSearchFieldCanceled();
    // A change of the active search field's text or value.
    void controlTextDidChange(QObject *field);
    int searchCategory() const { return m_searchCategory; }
    QLineEdit *searchField() const { return m_searchField; }
    LMRatingSearchField *ratingSearchField() const { return m_ratingSearchField; }
    QWidget *activeSearchField() const { return m_activeSearchField; }
    // The search menu of the fields: text (tag 0) and, when supported, rating (tag 1).
    QMenu *searchMenu() const { return m_searchMenu; }
    // The browser's menu: sort, order, grouping, caption lines, photo info.
    QMenu *browserMenu();
    // Enables, checks and titles an item of the browser's menus; the
    // action's "action" property names the operation, its data the tag.
    bool validateMenuItem(QAction *item);

    // The grid's background grey (0 .. 1) from the setting's percentage; a
    // switch left by older Preferences windows reads as the default.
    static double backgroundWhiteSetting(const QVariant &value);

    // --- Grid data source ---
    unsigned numberOfCellsInImageView(BRImageView *view) override;
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *view, int index) override;
    unsigned numberOfGoupsInImageView(BRImageView *view) override;
    unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *view) override;
    unsigned indexOfGroupNumber(unsigned group, BRImageView *view) override;
    unsigned numberOfGroupAtIndex(unsigned index, BRImageView *view) override;
    unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) override;
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index) override;
    void prepareImagesForView(BRImageView *view) override;
    std::optional<QRectF> imageViewNeedsVisibleRect(BRImageView *view) override;

    // The events overview: event `index`'s picture `modifier` (the key
    // picture for LMIPEventsKeyPictureModifier), a copy of its
    // record with the event's name, picture count and last date.
    QVariantMap eventsViewNeedsImageAtIndex(LMIPEventsView *view, int index, int modifier) override;
    bool eventsViewIsFiltered(LMIPEventsView *view) override;
    // The number of the group holding the cell; -1 beyond the end.
    int groupNumberOfCell(int index);

    // --- Grid delegate ---
    void imageViewDoubleClickedIndex(BRImageView *view, int index) override;
    void imageViewChangedSelection(BRImageView *view) override;
    // Null without a context menu. The menu is the caller's.
    QMenu *imageViewNeedsContextMenuForCellAtIndex(BRImageView *view, int index) override;

    // --- Source pane display modes (beside the editors) ---
    // 2 the outline, 1 two pop-ups, 0 one pop-up; chosen by the height of
    // the split view's top pane while the list sits beside the editors.
    enum DisplayMode { OnePopUp = 0, TwoPopUps = 1, Outline = 2 };
    static constexpr int OnePopUpHeight = 36;
    static constexpr int TwoPopUpsHeight = 64;
    static constexpr int SnapLimit = 96;
    static constexpr double MaximumShareDivisor = 1.6815;
    static int displayModeForPaneHeight(int height);
    int displayMode() const { return m_displayMode; }
    void setDisplayMode(int mode);
    // The split view's top pane changed its frame to height.
    void viewBoundsDidChange(int height);
    // Lays the pop-ups out on the bar and fills them again.
    void checkButtonFrames();
    void populatePopupButton(QComboBox *popup, const LMImageNode::Ptr &node, int level, int separatorLevel);
    void populatePrimaryPopupButton(const LMImageNode::Ptr &root);
    void populateSecondaryPopupButton(const LMImageNode::Ptr &node);
    void synchronizeSelectionToPopup();
    void synchronizeSelectionToOutline();
    void primaryPopUpChangedSelection();
    void secondaryPopUpChangedSelection();
    LMPopUpButton *primaryPopupButton() const { return m_primaryPopUpButton; }
    LMPopUpButton *secondaryPopupButton() const { return m_secondaryPopUpButton; }
    // The node an item of a pop-up stands for; null for separators.
    static LMImageNode::Ptr nodeOfPopUpItem(const QComboBox *popup, int index);
    // The pane beside the editors: the bar with the list or the pop-ups on
    // top, the editors' grids below (designerBottomPane, filled by the
    // application controller). Owned by the caller that places it.
    LMSplitView *splitView();
    QWidget *designerBottomPane();
    // The editors' pair of search fields, in one place that shows either.
    QWidget *designerSearchView();
    QLineEdit *designerSearchField() const { return m_searchFieldBookView; }
    LMRatingSearchField *designerRatingSearchField() const { return m_ratingSearchFieldBookView; }
    bool isOnDesignerScreens() const { return m_onDesignerScreens; }
    LMImageNodeCell *nodeCell() const { return m_nodeCell; }

    // --- Split view delegate (the pane beside the editors) ---
    int splitViewConstrainMinCoordinate(LMSplitView *splitView, int proposedMinimum, int dividerIndex) override;
    int splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex) override;
    int splitViewConstrainSplitPosition(LMSplitView *splitView, int proposedPosition, int dividerIndex) override;
    void splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize) override;
    // --- Open events and the event details bar ---
    // The bar, made on first use with this as its data source and delegate;
    // it belongs to the widget tree it is put into.
    LMEventDetailsView *eventDetailsView();
    // Opens the events selected in the overview grid: the grid then shows
    // their pictures under the bar.
    void openSelectedEvents(BRImageView *view);
    QVariantMap headerForEventDetailView(LMEventDetailsView *view) override;
    void doubleClickedHeaderForEventDetailView(LMEventDetailsView *view) override;
    bool validateActionOfEventDetailView(LMEventDetailsAction action, LMEventDetailsView *view) override;
    void selectLastEvents() override;
    void skipToPreviousEvent() override;
    void skipToNextEvent() override;

private:
    // The open events' places in the events container, lowest first.
    QList<int> openEventPositions() const;
    // Shows these nodes at once in place of the current selection; the
    // source list keeps its own.
    void showNodesAtOnce(const QList<LMImageNode::Ptr> &nodes);
    void buildPane();
    void buildDesignerPane();
    void buildSearchPair(QStackedWidget *&stack, QLineEdit *&textField, LMRatingSearchField *&ratingField,
                         const QString &nameSuffix);
    // Puts the outline or the pop-ups of the current mode on the bar.
    void placeSourceListOnBar();
    // Back into the browsing pane, above its search fields.
    void returnOutlineToPane();
    QWidget *sourceBar() const;
    int maximumTopPaneHeight() const;
    // The text and rating fields of the pair the active field belongs to.
    QLineEdit *activeTextField() const;
    LMRatingSearchField *activeRatingField() const;
    void copySearchFields(QLineEdit *fromText, LMRatingSearchField *fromRating, QLineEdit *toText,
                          LMRatingSearchField *toRating);
    void buildSearch();
    void mergeProviderNodes(LMImageProvider *provider, const QList<LMImageNode::Ptr> &nodes);
    void removeProviderNodes(LMImageProvider *provider, const QList<LMImageNode::Ptr> &nodes);
    void leaveSelection(const LMImageNode::Ptr &node);
    void expandChild(LMImageNode *node, bool recursively);
    QList<LMImageNode::Ptr> selectedRowNodes() const;
    void addChildrenOfNode(const LMImageNode::Ptr &node, QList<LMImageNode::Ptr> &array, bool recursing) const;
    void clearSupportCaches();
    void reloadAtOnce();
    void updateSearchMenu();
    void rebuildFilter();
    BRImageView *currentGridView() const;
    void observePreferences();
    QString visibleRectKey() const;
    LMImageProvider *providerOfNote(const Notification &note) const;

    LMImageDisplayHost *m_host = nullptr;
    QPointer<QWidget> m_pane;
    QTreeView *m_outlineView = nullptr;
    LMSourceListModel *m_model = nullptr;
    std::shared_ptr<LMSortedContainerNode> m_rootNode;
    QList<LMImageProvider *> m_providers;
    LMImageNode::Ptr m_selectedEvents;
    QList<LMImageNode::Ptr> m_selectedNodes;
    std::optional<QList<LMImageNode::Ptr>> m_selectedGroups;
    int m_selectionMode = 0;
    std::optional<QSet<int>> m_supportedSortingMethods, m_supportedGroupingMethods, m_supportedDisplayedInfos,
        m_supportedSearchMethods;
    QStackedWidget *m_searchStack = nullptr;
    QLineEdit *m_searchField = nullptr;
    LMRatingSearchField *m_ratingSearchField = nullptr;
    QWidget *m_activeSearchField = nullptr;
    QMenu *m_searchMenu = nullptr;
    QAction *m_ratingSearchItem = nullptr;
    QMenu *m_browserMenu = nullptr;
    bool m_doSaveSelection = true;
    bool m_restoringSelection = false;
    // Inside a grid reload: a change of search category needs no reload of its own.
    bool m_inReload = false;
    // The stage holds only the master album's records, the other groups
    // being left empty: enough for every grouping but one per album.
    bool m_arraysHoldMasterOnly = false;
    // Containers by shared-root name and separators by provider: kept for
    // the run, so that merges keep node identity.
    QHash<QString, LMImageNode::Ptr> m_containers;
    QHash<const void *, LMImageNode::Ptr> m_separators;
    // Grid -> selection -> visible rectangle.
    QHash<const void *, QHash<QString, QRectF>> m_knownVisibleRects;
    int m_searchCategory = 0;
    // A new source shows its pictures by date, oldest first (the stage's
    // order), until the user chooses otherwise; the choice is kept.
    int m_previousSortingOption = LMImageSortController::SortDate;
    int m_previousGroupingOption = 0;
    int m_previousSearchCategory = 0;
    bool m_awoken = false;

    // Display modes and the pane beside the editors.
    int m_displayMode = TwoPopUps;
    bool m_onDesignerScreens = false;
    LMImageNodeCell *m_nodeCell = nullptr;
    LMPopUpButton *m_primaryPopUpButton = nullptr;
    LMPopUpButton *m_secondaryPopUpButton = nullptr;
    QPointer<LMSplitView> m_splitView;
    QWidget *m_sourceBar = nullptr;
    QWidget *m_designerBottomPane = nullptr;
    QStackedWidget *m_searchStackBookView = nullptr;
    QLineEdit *m_searchFieldBookView = nullptr;
    LMRatingSearchField *m_ratingSearchFieldBookView = nullptr;
    QPointer<LMEventDetailsView> m_eventDetailsView;
};
