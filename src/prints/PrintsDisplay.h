#pragma once

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

#include "capture/LMCaptureDelegate.h"
#include "model/cart/BRPrintsCartItem.h"
#include "prints/BRPrintsImageView.h"
#include "prints/BRPrintsImageViewDelegate.h"
#include "prints/IndexPrintController.h"
#include "prints/ListDisplay.h"
#include "prints/LMPrintsPriceCalculation.h"

class IndexPrintController;
class LMPocketIndicator;
class LMPrintOptionsPopup;
class QualityPopup;
class LMPrintImageViewCell;
class LMProtocolWork;
class LMSpinner;
class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QPushButton;
class TMSProtocol;

// The prints screen: the product list of one print category whose detail
// panel shows the pictures laid on one format in the prints grid, with
// their counts, the format's price, a pocket counter for pocket formats and
// the buttons to add and remove copies and to put the prints into the cart.
// Pictures arrive from the browser (through the application controller),
// drops and pastes on the list and the grid, and the camera sheet; each
// batch runs the format suggestion, the cart's group check and its count and
// order-value limits. Collecting (opened from the list): the grid shows and
// takes prints not in the cart yet; editing (a prints item opened from the
// cart): prints laid go into the cart at once. Main thread only.
class PrintsDisplay : public ListDisplay,
                      public LMCaptureDelegate,
                      public BRPrintsImageViewDelegate,
                      public LMIndexPrintDelegate
{
    Q_OBJECT
public:
    static inline const QString RefreshAllViewsNotification = QStringLiteral("refreshAllViews");
    // The sender the screen shows its own list with.
    static inline const QString OwnSender = QStringLiteral("prints screen");
    // What the pocket controls take from the grid's height.
    static constexpr int PocketControlsHeight = 45;
    // The gap the level indicator keeps to the counter text.
    static constexpr int PocketIndicatorGap = 10;

    explicit PrintsDisplay(QObject *parent = nullptr);
    ~PrintsDisplay() override;

    // ---- Set-up, data and the grid
    void awakeFromNib() override;
    BRPrintsImageView *debugView() const { return m_imageView; }
    BRProductCell *customCell() override;
    // Whether the table's selected row is a pocket format ("is_pocket" not 0).
    bool isPocket() const;
    // A pocket format only where its lab data say how many prints the pocket covers.
    bool listsProduct(const BRProductPtr &product) const override;
    // A pocket format is offered only where the lab prices a pocket; the
    // price list offers what this screen does.
    static bool offersFormat(const BRProductPtr &product);
    // The cart's prints item of the selected format; null without one.
    BRPrintsCartItemPtr currentPrintsCartItem() const;
    // In the detail panel the grid's selected cells, or all when none is
    // selected; none in any other display mode.
    std::vector<LMPrintImageViewCell *> imageCells();
    // The current prints item's ordered entries (editing) or not-ordered ones (collecting).
    LMPrintEntryList displayedImages() const;
    bool editMode() const { return m_editMode; }
    // Selected cells in crop editing leave it.
    void endEditing();
    void reloadImageViewForProduct(const BRProductPtr &format);
    void setKeyViewForAfterLast(QWidget *view) override;
    void splitViewDidResizeSubviews();
    void imageViewDoubleClickedIndex(BRImageView *view, int index) override;
    void setSelectedProduct(const BRProductPtr &product) override;

    // ---- Opening and showing
    bool willShowProductInfo() const override { return true; }
    void showProductInfo(LMResizableTitleView *sender) override;
    void updateDetailViewForCurrentProduct() override;
    bool showDetailView() override;
    void showDetailViewForCartItem(const BRCartItemPtr &item) override;
    void showListView(const QString &sender = {}) override;
    void hide() override;
    // Leaves the editing mode while the detail panel is shown.
    void finishEditing();
    // Opens the selected row on "BRListViewDblClick" while switched on.
    void setObserveDoubleClick(bool observe);
    void printsDoubleClick();
    // The cut-option and quality sheets of the selected row's format.
    void showOptions();
    void showQualityPopup(int row) override;
    // The two sheets, made on first use.
    QualityPopup *qualityPopup();
    LMPrintOptionsPopup *optionsPopup();
    // The camera sheet, on the main window.
    void showISightGrabber();

    // ---- Adding pictures (descriptions: picture paths or image records with "ImagePath")
    void addCapturedImages(const QVariantList &records) override;
    // The pictures to lay on the selected format: those of its side ratio
    // and, unless they went to a better format, the others after them.
    QVariantList confirmAddImagesWithAttributesToSelectedProduct(const QVariantList &descriptions);
    bool canAddCopyOfImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format) const;
    // One picture ("count" copies); format null: the selected format. False when refused.
    bool addImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format = nullptr,
                                bool refreshingAll = true);
    // format null: the table's selected row's format.
    void removeImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &format, bool onlyRemoveOneCopy,
                                   bool refreshingAll) override;
    bool addImageWithAttributesToSelectedProduct(const QVariantMap &attributes);
    void addImagesWithAttributesToSelectedProduct(const QVariantList &descriptions);
    bool listTableViewReceivedPaste(QObject *sender) override;
    bool listTableViewReceivedDrag(const QMimeData *data) override;
    // Back to the list (or the cart) with everything shown anew.
    void refreshAllViews();
    void putInCart();

    // ---- The grid's commands and questions
    void addCopy();
    void removeAll();
    void removeCopy();
    void imageViewChangedSelection(BRImageView *view) override;
    void imageViewClickedQualityIndicator(BRImageView *view, int index) override;
    // The selected format's print size and dots per millimetre; none when
    // the lab gives no such data, so that no badge is drawn.
    std::optional<QSizeF> printSizeInMillimeterForImage(const BRImage &image, BRImageView *view) override;
    std::optional<float> printResolutionForImage(const BRImage &image, BRImageView *view) override;
    // The list's tool tip of a row's quality button: its text, and its frame in rect.
    QString qualityToolTipForRow(int row, QRect *rect);
    void printsOptionsChanged();
    bool cutOptionsAvailable() const;
    void dumpCuttedImage(QObject *sender) override;

    // ---- Format menus and print settings (PrintsDisplayMenus.cpp)
    // Entry tags: 1-9 section headers (3 the cut header, 4 "Paper Type", 5
    // "Index Print", 6 the anchor the paper and index sections go before),
    // 30-38 cut options, 40-48 paper types, 51 "Create index print".
    enum MenuTag {
        CutHeaderTag = 3,
        PaperHeaderTag = 4,
        IndexHeaderTag = 5,
        AnchorTag = 6,
        FirstCutTag = 30,
        LastCutTag = 38,
        FirstPaperTag = 40,
        LastPaperTag = 48,
        CreateIndexPrintTag = 51,
    };
    // Check states of an entry.
    enum CheckState { StateMixed = -1, StateOff = 0, StateOn = 1 };
    // The property holding an entry's command name (the operation it runs)
    // and the one holding its represented object.
    static inline const char *CommandProperty = "lmCommand";
    static inline const char *RepresentedProperty = "lmRepresented";
    static inline const char *StateProperty = "lmState";
    QMenu *productMenu() const { return m_productMenu; }
    QMenu *actionMenu() const { return m_actionMenu; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QToolButton *actionButton() const { return m_actionButton; }
    void updateMenu(QMenu *menu);
    void updateMenus();
    // Sets the entry's check state and answers whether it is enabled.
    bool validateMenuItem(QAction *item);
    void validateMenu(QMenu *menu);
    int stateForCutOption(QAction *item);
    void changePrintItemsToCutType(int cutType, bool onlySelected);
    void changeCutOption(QAction *item);
    void changePaperType(QAction *item);
    int stateForPaperType(QAction *item);
    // cells none: the shown entries of the current prints item.
    void changeOptimization(QAction *item, const std::vector<LMPrintImageViewCell *> &cells);
    void changeOptimizationStateForSelection(QAction *item);
    void changeOptimizationState(QAction *item);
    int stateForOptimization(QAction *item);
    // Opens the index print sheet for the chosen cells; false when it did not open.
    bool createIndexPrint();
    void didCreateIndexPrints(const QVariantList &pages) override;
    BRProductPtr selectedProduct() const override { return ListDisplay::selectedProduct(); }
    // The debugging aid's prints item: the selected format's.
    BRPrintsCartItemPtr cartItem() const { return currentPrintsCartItem(); }
    // The debugging aid's file name of one cut picture: separators taken out of each part.
    static QString cutDumpFileName(int number, const QString &formatPath, const QString &optionTitle);

    // ---- Detail panel and prices
    QString productListTitleString() const override;
    void updateSummary();
    // Keeps the level indicator clear of the counter text.
    void checkInterfaceElements();
    LMPrintsPriceCalculation priceCalculation() const;
    // Recalculates the cart; through a worker when the lab computes it.
    void recalculateCart();
    bool isCalculatingPrices() const;

    // ---- Controls
    BRPrintsImageView *imageView() const { return m_imageView; }
    QWidget *scrollView() const;
    QPushButton *addCopyButton() const { return m_addCopyButton; }
    QPushButton *removeCopyButton() const { return m_removeCopyButton; }
    QPushButton *trashButton() const { return m_trashButton; }
    QPushButton *cutButton() const { return m_cutButton; }
    QPushButton *orderButton() const { return m_orderButton; }
    QPushButton *formatsButton() const { return m_formatsButton; }
    QPushButton *cameraButton() const { return m_cameraButton; }
    QLabel *pocketContents() const { return m_pocketContents; }
    QWidget *pocketContentsBackground() const { return m_pocketContentsBg; }
    QLabel *addPocketContents() const { return m_addPocketContents; }
    LMPocketIndicator *progressIndicator() const { return m_progressIndicator; }
    LMSpinner *spinner() const { return m_spinner; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void listRowDoubleClicked() override;

private:
    // PrintsDisplayViews.cpp
    void buildPrintsDetailView();
    // The action menu's place: beside the cut options where the panel is
    // wide enough for the three, else a row of its own below them.
    void fitButtonRows();
    QPushButton *addButton(QBoxLayout *row, const char *name, const char *title);
    void layoutPocketControls();
    void updatePocketControls(bool pocket);
    void disableSelectionButtons();
    void linkKeyViews();
    void showQualityToolTip(QHelpEvent *event);
    // PrintsDisplayAdding.cpp
    TMSProtocol *protocol() const;
    bool addOneImage(const QVariantMap &attributes, const BRProductPtr &format, bool *wasPresent);
    void refreshAfterAdding(const BRProductPtr &format, bool reloadGrid);
    void addBatch(const QVariantList &pictures, const BRProductPtr &format);
    void resetMixableGroupsWhenEmpty();
    // The pictures that may be laid: those whose size is unknown yet go to
    // unread as well, to be checked by checkOnceRead after laying.
    QVariantList readablePictures(const QVariantList &descriptions, QStringList *unreadable,
                                  std::vector<std::shared_ptr<BRImage>> *unread) const;
    // Once the size reader has read the laid pictures' sizes, the unreadable
    // ones are taken off and named together with those left out before.
    void checkOnceRead(std::vector<std::shared_ptr<BRImage>> images, const BRProductPtr &format,
                       const QStringList &unreadable);
    void laidPicturesRead(const std::vector<std::shared_ptr<BRImage>> &images, const BRProductPtr &format,
                          QStringList unreadable);
    // The format the customer takes for pictures of the ratio, when the edition suggests one.
    BRPrintsCartItemPtr acceptedSuggestion(const BRPrintsCartItemPtr &item, const QString &ratio) const;
    void addToSuggestedFormat(const QVariantList &pictures, const BRPrintsCartItemPtr &suggested);
    void alertUnreadable(const QStringList &unreadable) const;
    void addDroppedOrPasted(const QVariantList &descriptions, QStringList unreadable);
    void openIndexPrint(const QString &path) const;
    // PrintsDisplayMenus.cpp
    void buildMenus();
    QMenu *buildMenu(const QString &name, bool forSelection, bool withCopies);
    QAction *addCommand(QMenu *menu, const QString &title, const QString &command, int tag = 0);
    QAction *addHeader(QMenu *menu, const QString &title, int tag);
    void runCommand(QAction *item);
    // The cells the menus' cut and optimisation states look at.
    std::vector<LMPrintImageViewCell *> gridCells(bool selectedOnly);
    bool isShown(const LMPrintImageViewCell *cell, const LMPrintEntryList &shown) const;
    LMPrintInfoPtr printInfoOfCell(const LMPrintImageViewCell *cell) const;

    bool m_editMode = false;
    BRPrintsCartItemPtr m_printsObject;
    QPointer<QWidget> m_afterLastView;
    bool m_recalculateAgain = false;
    LMProtocolWork *m_labWork = nullptr;

    QPointer<BRPrintsImageView> m_imageView;
    QPushButton *m_formatsButton = nullptr;
    QPushButton *m_addCopyButton = nullptr;
    QPushButton *m_removeCopyButton = nullptr;
    QPushButton *m_trashButton = nullptr;
    QPushButton *m_cutButton = nullptr;
    QPushButton *m_orderButton = nullptr;
    QPushButton *m_cameraButton = nullptr;
    QLabel *m_pocketContents = nullptr;
    QLabel *m_addPocketContents = nullptr;
    QWidget *m_pocketContentsBg = nullptr;
    LMPocketIndicator *m_progressIndicator = nullptr;
    LMSpinner *m_spinner = nullptr;
    QToolButton *m_actionButton = nullptr;
    // The panel's last row of buttons and the row the action menu moves to.
    QBoxLayout *m_buttonsRow = nullptr;
    QBoxLayout *m_spareRow = nullptr;
    QMenu *m_productMenu = nullptr;
    QMenu *m_actionMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    QualityPopup *m_qualityPopup = nullptr;
    LMPrintOptionsPopup *m_optionsPopup = nullptr;
};
