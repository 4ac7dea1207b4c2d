// The second product editor's views: their building and binding, the
// loading screen, the editing views and the top splitter over the styles.
#include "editors/LMProductEditor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMGradientView.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "editors/LMImageOfDesignTransformer.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductEditorHost.h"
#include "editors/LMProductPagesController.h"
#include "editors/LMProductTypeWriter.h"
#include "helpers/LMGuiExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMSpinner.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMStylesController.h"
#include "layouts/LMStylesDrawer.h"
#include "layouts/LMZarnpageManager.h"
#include "model/product/LMPageModel.h"
#include "renderer/BRRenderer.h"

namespace {
const QString kEditorViewLoadingKey = QStringLiteral("Loading Editor...");
const QString kEditorViewMoreFunctionsKey = QStringLiteral("More functions");
const QString kEditorViewPullImage = QStringLiteral("pull");
constexpr int kEditorViewToolbarHeight = 32;
constexpr int kEditorViewSpinnerSize = 25;
// Distance from the middle of the loading pane up to the middle of its text line, which keeps the
// text clear of the spinner at the centre.
constexpr int kEditorViewLoadingTextOffset = 35;


// Keeps a child filling its parent as the parent resizes.
class EditorFillFollower : public QObject
{
public:
    // The follower is a child of the widget it watches and is deleted with it, which is why
    // callers create it with a bare new. Whatever the callback captures has to live as long as
    // that widget or be checked inside the callback.
    EditorFillFollower(QWidget *parent, std::function<void(QSize)> place) : QObject(parent), m_place(std::move(place))
    {
        parent->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget that is not visible gets its resize event only just before it is shown, so code
        // that needs a geometry earlier sets it directly, as initEditGUI does.
        if (event->type() == QEvent::Resize)
            m_place(static_cast<QWidget *>(watched)->size());
        // The event is only observed: returning true would keep the parent from handling its own
        // resize.
        return false;
    }

private:
    std::function<void(QSize)> m_place;
};

// The visible text goes through translation while the object name stays fixed, so finding a button
// by name does not depend on the language.
QPushButton *editorToolbarButton(const QString &key, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(LMLocalizedString(key), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}
} // namespace

// The controller is reached through the styles drawer, so this is null until buildViews has
// created it. The splitter methods check for that; buildViews and bindViews use the result
// unchecked because the drawer exists by then.
LMStylesController *LMProductEditor::stylesController() const
{
    return m_stylesView ? m_stylesView->controller() : nullptr;
}

// Runs the setup once, however often it is called; a second pass would build new views and connect
// the signals twice. buildViews has to come first because bindViews uses the controllers and views
// it creates.
void LMProductEditor::awakeFromNib()
{
    if (m_awake)
        return;
    // Set before the building starts, so a call that comes back in during the setup returns at
    // once.
    m_awake = true;
    buildViews();
    bindViews();
}

void LMProductEditor::buildViews()
{
    m_pagesController = new LMProductPagesController(this);
    m_collageCreator = new LMCollageCreator(this);
    m_collageCreator->setDelegate(this);
    m_zarnpageManager = new LMZarnpageManager(this);
    m_textPanelController = new LMProductTypeWriter(this);

    // Centre pane: the styles drawer above the design, divided by the top splitter.
    m_mainView = new QWidget;
    m_mainView->setObjectName(QStringLiteral("productEditorMainView"));
    auto *mainLayout = new QVBoxLayout(m_mainView);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    m_topSplitter = new LMSplitView(m_mainView);
    m_topSplitter->setObjectName(QStringLiteral("productEditorTopSplitter"));
    m_topSplitter->setVertical(false);
    m_topSplitter->setDelegate(this);
    mainLayout->addWidget(m_topSplitter);
    m_topView = new QWidget;
    m_topView->setObjectName(QStringLiteral("productEditorTopView"));
    // A height of 0 is the closed state of the styles pane: the splitter code below treats any
    // height above 0 as open.
    m_topView->resize(400, 0);
    m_bottomView = new QWidget;
    m_bottomView->setObjectName(QStringLiteral("productEditorBottomView"));
    m_bottomView->resize(400, 400);
    m_topSplitter->addSubview(m_topView);
    m_topSplitter->addSubview(m_bottomView);
    m_stylesView = new LMStylesDrawer(m_topView);
    m_stylesView->setObjectName(QStringLiteral("productEditorStylesView"));
    // The parent is checked as well as the pointer, so the drawer is left alone while it sits in
    // another widget. initEditGUI puts it back under m_topView.
    new EditorFillFollower(m_topView, [this](QSize size) {
        if (m_stylesView && m_stylesView->parentWidget() == m_topView)
            m_stylesView->setGeometry(QRect(QPoint(0, 0), size));
    });

    m_editView = new QWidget(m_bottomView);
    m_editView->setObjectName(QStringLiteral("productEditorEditView"));
    auto *editLayout = new QVBoxLayout(m_editView);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(0);
    m_designScrollArea = new QScrollArea(m_editView);
    m_designScrollArea->setFrameShape(QFrame::NoFrame);
    m_designScrollArea->setAlignment(Qt::AlignCenter);
    m_designView = new LMProductDesignView;
    m_designView->setDelegate(this);
    m_designView->setAllowsEmptySelection(true);
    m_designView->setUseQuillet(false);
    m_designView->setDrawsManipulator(true);
    m_designView->setBackgroundColor(QColor(238, 238, 238));
    m_designView->renderer()->setDrawsEmptyBackgroundImages(false);
    // The scroll area takes ownership of the design view. Automatic resizing is turned off next
    // because the size depends on the zoom and is set by the follower below.
    m_designScrollArea->setWidget(m_designView);
    m_designScrollArea->setWidgetResizable(false);
    // The design view is sized as the viewport times the zoom. A 400 by 300 viewport at zoom 1.5
    // gives 600 by 450, which scrolls; at zoom 1 the view just fills the viewport.
    new EditorFillFollower(m_designScrollArea->viewport(), [this](QSize size) {
        if (m_designView)
            m_designView->resize(QSize(int(size.width() * m_designView->zoom()), int(size.height() * m_designView->zoom())));
    });
    editLayout->addWidget(m_designScrollArea, 1);
    auto *toolbar = new LMDarkGradientView(m_editView);
    toolbar->setFixedHeight(kEditorViewToolbarHeight);
    auto *toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(6, 2, 6, 2);
    m_backButton = editorToolbarButton(QStringLiteral("Back"), toolbar, "productEditorBackButton");
    m_cutAreasButton = editorToolbarButton(QStringLiteral("Hide cut areas"), toolbar, "productEditorCutAreasButton");
    m_previewButton = editorToolbarButton(QStringLiteral("Preview"), toolbar, "productEditorPreviewButton");
    m_saveButton = editorToolbarButton(QStringLiteral("Save"), toolbar, "productEditorSaveButton");
    m_cartButton = editorToolbarButton(QStringLiteral("Add to Cart"), toolbar, "productEditorCartButton");
    // An edition without a cart has nowhere to put the product.
    m_cartButton->setVisible(!BRPreferences::preferences()->bundleBoolValue(BRBundleDisableShoppingCart));
    toolbarLayout->addWidget(m_backButton);
    toolbarLayout->addStretch(1);
    for (QPushButton *button : {m_cutAreasButton.data(), m_previewButton.data(), m_saveButton.data(), m_cartButton.data()})
        toolbarLayout->addWidget(button);
    editLayout->addWidget(toolbar);
    new EditorFillFollower(m_bottomView, [this](QSize size) {
        if (m_editView && m_editView->parentWidget() == m_bottomView)
            m_editView->setGeometry(QRect(QPoint(0, 0), size));
    });
    connect(m_backButton, &QPushButton::clicked, this, &LMProductEditor::backToList);
    connect(m_cutAreasButton, &QPushButton::clicked, this, [this] { toggleBookCutAreas(m_cutAreasButton); });
    connect(m_previewButton, &QPushButton::clicked, this, &LMProductEditor::showPreview);
    connect(m_saveButton, &QPushButton::clicked, this, &LMProductEditor::saveProduct);
    connect(m_cartButton, &QPushButton::clicked, this, &LMProductEditor::addToCart);

    // Right pane: the page list over the options.
    m_rightView = new QWidget;
    m_rightView->setObjectName(QStringLiteral("productEditorRightView"));
    auto *rightLayout = new QVBoxLayout(m_rightView);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    m_listView = new QListWidget(m_rightView);
    m_listView->setObjectName(QStringLiteral("productEditorPageList"));
    m_listView->setIconSize(QSize(LMImageOfDesignTransformer::ThumbnailWidth, LMImageOfDesignTransformer::ThumbnailHeight));
    // Hidden until initEditGUI knows the number of pages.
    m_listView->hide();
    rightLayout->addWidget(m_listView, 1);
    m_optionsView = new LMProductOptionsView(m_rightView);
    m_optionsView->setDelegate(this);
    rightLayout->addWidget(m_optionsView);
    rightLayout->addStretch(0);
    // One half of a two-way link: a row picked here selects the page in the controller, and the
    // selectionChanged handler in bindViews moves the row when the selection changes elsewhere.
    connect(m_listView, &QListWidget::currentRowChanged, m_pagesController, &LMProductPagesController::setSelectionIndex);

    // The helpers share one design view, so they are wired only now that it exists. The zarnpage
    // manager and the text panel are given it before their own awakeFromNib runs.
    m_zarnpageManager->setDesignView(m_designView);
    m_zarnpageManager->awakeFromNib();
    stylesController()->setDesignView(m_designView);
    m_textPanelController->setDesignView(m_designView);
    m_textPanelController->awakeFromNib(m_host ? m_host->mainWindowWidget() : nullptr);

    // The thumbnails of the page list; the first product editor may have set them up already.
    if (!LMImageOfDesignTransformer::transformerForName(LMImageOfDesignTransformer::Name)) {
        LMImageOfDesignTransformer::registerTransformer();
        // Records that the registration, and with it a renderer tied to this editor's design view,
        // was done here and not by another editor.
        m_registeredTransformer = true;
        // Thumbnails get a renderer of their own, so these settings leave the design view's
        // renderer untouched. Ownership passes to the transformer, while the renderer still refers
        // to m_designView.
        auto renderer = std::make_unique<BRRenderer>();
        renderer->setDrawsLayout(true);
        renderer->setDrawsQualityIndicator(false);
        renderer->setAntiAliased(false);
        renderer->setDrawsPreview(true);
        renderer->setDrawsEmptyBackgroundImages(false);
        renderer->setView(m_designView);
        LMImageOfDesignTransformer::setRenderer(std::move(renderer));
    }
}

// Forwards the editor's state to its helpers, so code that changes the product, book or pages only
// has to emit the matching signal. The styles controller is fetched once and captured by the
// handlers, which therefore rely on the drawer keeping that same controller.
void LMProductEditor::bindViews()
{
    LMStylesController *styles = stylesController();
    connect(this, &LMProductEditor::selectedProductChanged, this, [this, styles] {
        m_optionsView->setProduct(m_selectedProduct);
        styles->setProduct(m_selectedProduct);
        m_zarnpageManager->setProduct(m_selectedProduct);
        m_collageCreator->setProduct(m_selectedProduct);
    });
    connect(this, &LMProductEditor::currentBookChanged, this, [this, styles] {
        styles->setBook(m_currentBook);
        m_zarnpageManager->setBook(m_currentBook);
        // The collage creator is handed a bare pointer, so the book has to be kept alive by
        // m_currentBook.
        m_collageCreator->setBook(m_currentBook.get());
    });
    connect(this, &LMProductEditor::pagesChanged, this, [this] {
        // The controller gets the new pages before the list is rebuilt, because reloadPageList
        // reads the selection index from it.
        m_pagesController->setContent(m_pages);
        reloadPageList();
    });
    connect(m_pagesController, &LMProductPagesController::selectionChanged, this, [this, styles] {
        const QVariantList selection = m_pagesController->selectedObjects();
        m_designView->setDesign(selection);
        styles->setDesign(selection);
        m_zarnpageManager->setDesign(QVariant(selection));
        m_collageCreator->setDesign(selection);
        // The row is set only when it differs. Without the check, a selection that began in the
        // list would be sent back to it for nothing.
        if (m_listView && m_listView->currentRow() != m_pagesController->selectionIndex())
            m_listView->setCurrentRow(m_pagesController->selectionIndex());
    });
    connect(m_collageCreator, &LMCollageCreator::useCollageModeChanged, this,
            [this, styles] { styles->setUseCollageMode(m_collageCreator->useCollageMode()); });
    // Styles can appear or vanish while a product is open, and the divider has to be enabled, or
    // the pane closed, to match. Before a product is selected there is nothing to adjust.
    connect(styles, &LMStylesController::hasStylesChanged, this, [this] {
        if (m_selectedProduct)
            setupSplitView();
    });
}

void LMProductEditor::reloadPageList()
{
    if (!m_listView)
        return;
    // Clearing and refilling moves the current row, and each move would reach the controller
    // through currentRowChanged and overwrite the selection. With signals blocked, the
    // controller's index survives and is restored at the end.
    const QSignalBlocker quiet(m_listView);
    m_listView->clear();
    const LMImageOfDesignTransformer *thumbnails =
        LMImageOfDesignTransformer::transformerForName(LMImageOfDesignTransformer::Name);
    for (const QVariant &entry : std::as_const(m_pages)) {
        const QVariantMap page = entry.toMap();
        // Without a registered transformer, or when a page gives a null image, the entry shows its
        // page number alone.
        const QImage image = thumbnails ? thumbnails->transformedValue(page.value(LMPageModel::PageDefKey)) : QImage();
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto *item = new QListWidgetItem(QString::number(page.value(LMPageModel::PageNumberKey).toInt()), m_listView);
        if (!image.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    m_listView->setCurrentRow(m_pagesController->selectionIndex());
}

// ---- Loading screen and editing views

void LMProductEditor::initLoadGUI()
{
    // Without a host both panes are null; the loading views are still built, and the centre one
    // gets a default size.
    QWidget *centre = m_host ? m_host->mainCenterView() : nullptr;
    QWidget *right = m_host ? m_host->mainRightView() : nullptr;
    // The loading views are built on the first call and reused later, since cleanGUI detaches them
    // without deleting them.
    if (!m_centerLoadingView) {
        m_centerLoadingView = new QWidget;
        m_centerLoadingView->setObjectName(QStringLiteral("productEditorCenterLoadingView"));
        // Created before the spinner and the label so that it lies beneath them; later siblings
        // stack on top.
        auto *well = new BRBackgroundView(m_centerLoadingView);
        well->setDrawsBorder(false);
        well->setBackgroundColor(Qt::white);
        well->setEnabled(false);
        auto *spinner = new LMSpinner(m_centerLoadingView);
        spinner->setObjectName(QStringLiteral("productEditorLoadingSpinner"));
        spinner->setColor(Qt::darkGray);
        auto *label = new QLabel(LMLocalizedString(kEditorViewLoadingKey), m_centerLoadingView);
        label->setObjectName(QStringLiteral("productEditorLoadingLabel"));
        label->setAlignment(Qt::AlignCenter);
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPointSize(11);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: black;"));
        // Centres the spinner and puts the text above it. In a 600 by 400 pane the spinner lands
        // at 287, 187 with a side of 25; a text 16 high starts at 200 - 35 - 8 = 157 and ends at
        // 173, above the spinner.
        new EditorFillFollower(m_centerLoadingView, [well, spinner, label](QSize size) {
            well->setGeometry(QRect(QPoint(0, 0), size));
            spinner->setGeometry(int(size.width() / 2.0 - kEditorViewSpinnerSize / 2.0), int(size.height() / 2.0 - kEditorViewSpinnerSize / 2.0),
                                 kEditorViewSpinnerSize, kEditorViewSpinnerSize);
            const int textHeight = label->sizeHint().height();
            label->setGeometry(0, size.height() / 2 - kEditorViewLoadingTextOffset - textHeight / 2, size.width(), textHeight);
        });
        auto *rightWell = new BRBackgroundView;
        rightWell->setObjectName(QStringLiteral("productEditorRightLoadingView"));
        rightWell->setDrawsBorder(false);
        rightWell->setBackgroundColor(Qt::white);
        rightWell->setEnabled(false);
        m_rightLoadingView = rightWell;
    }
    m_centerLoadingView->resize(centre ? centre->size() : QSize(600, 400));
    // Restarted on each call, because cleanGUI stops the spinner when it takes the screen down.
    for (LMSpinner *spinner : m_centerLoadingView->findChildren<LMSpinner *>())
        spinner->startAnimation();
    extensions::fillPane(m_centerLoadingView, centre);
    extensions::fillPane(m_rightLoadingView, right);
    if (centre)
        centre->update();
    if (right)
        right->update();
}

// Takes the loading and the editing views out of the host's panes. Null entries are skipped, so it
// also works before either set has been built.
void LMProductEditor::cleanGUI()
{
    for (QWidget *view : {m_centerLoadingView.data(), m_rightLoadingView.data(), m_mainView.data(), m_rightView.data()}) {
        if (view) {
            view->hide();
            // Without a parent the view is no longer deleted along with the host's pane and can be
            // put back later by initLoadGUI or initEditGUI.
            view->setParent(nullptr);
        }
    }
    // The empty list stands in when the loading screen was never built. Detached views keep their
    // children, so the spinner is still found here.
    for (LMSpinner *spinner : m_centerLoadingView ? m_centerLoadingView->findChildren<LMSpinner *>() : QList<LMSpinner *>())
        spinner->stopAnimation();
}

// Puts the editing views into the host's panes. It uses the views unchecked, so awakeFromNib has
// to have run.
void LMProductEditor::initEditGUI()
{
    m_optionsView->update();
    // With fewer than two pages there is nothing to choose between.
    m_listView->setVisible(m_pages.size() >= 2);
    // Changing the parent hides a widget, so show has to follow. The geometry is set by hand
    // because the follower acts only on the next resize of the parent.
    m_stylesView->setParent(m_topView);
    m_stylesView->setGeometry(QRect(QPoint(0, 0), m_topView->size()));
    m_stylesView->show();
    m_editView->setParent(m_bottomView);
    m_editView->setGeometry(QRect(QPoint(0, 0), m_bottomView->size()));
    m_editView->show();
    extensions::fillPane(m_mainView, m_host ? m_host->mainCenterView() : nullptr);
    extensions::fillPane(m_rightView, m_host ? m_host->mainRightView() : nullptr);
    setupSplitView();
    m_designView->setNeedsDisplay();
}

// ---- Top splitter

void LMProductEditor::setupSplitView()
{
    // Brings the splitter into line with the current product: the divider can be used only when
    // there are styles to show. It is called again whenever hasStyles changes, so it must stay
    // repeatable.
    if (!m_topSplitter)
        return;
    m_topSplitter->setBackgroundColor(Qt::white);
    QImage pull = LMChromeImages::image(kEditorViewPullImage);
    // The image is flipped top to bottom; a null image is passed on as it is.
    m_topSplitter->setImage(pull.isNull() ? pull : pull.mirrored(false, true));
    m_topSplitter->setTitle(LMLocalizedString(kEditorViewMoreFunctionsKey));
    const bool styles = stylesController() && stylesController()->hasStyles();
    m_topSplitter->setSplitEnabled(styles);
    // A pane left open from an earlier product is closed by calling the delegate method directly,
    // which gives the top a height of 0 when there are no styles.
    if (!styles && m_topView->height() > 0)
        splitViewResizeSubviewsWithOldSize(m_topSplitter, m_topSplitter->size());
    m_topSplitter->update();
}

// Limits how far down the divider can go: to StylesHeight with styles, or to 0 without them, which
// keeps the pane closed. The proposed maximum plays no part.
int LMProductEditor::splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex)
{
    Q_UNUSED(splitView) Q_UNUSED(proposedMaximum) Q_UNUSED(dividerIndex)
    return stylesController() && stylesController()->hasStyles() ? StylesHeight : 0;
}

// Toggles the styles pane between closed and its full height. Single and double clicks act alike,
// and a partly open pane counts as open, so it closes.
void LMProductEditor::splitViewClickedDividerDouble(LMSplitView *splitView, bool doubleClick)
{
    Q_UNUSED(doubleClick)
    const bool open = m_topView->height() > 0;
    splitView->resizeForTop(QSize(splitView->width(), open ? 0 : StylesHeight), true);
}

// Keeps the top pane's height, capped at StylesHeight, and gives the bottom pane the rest, so
// resizing the window changes the design area and not the styles.
void LMProductEditor::splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize)
{
    Q_UNUSED(oldSize)
    const bool styles = stylesController() && stylesController()->hasStyles();
    const int top = styles ? std::min(m_topView->height(), StylesHeight) : 0;
    m_topView->setGeometry(0, 0, splitView->width(), top);
    // With a closed top, a divider of 10 and a splitter 500 high, the bottom pane starts at 10 and
    // is 490 high. A splitter too short for top and divider gives it a height of 0, not a negative
    // one.
    const int below = top + splitView->dividerThickness();
    m_bottomView->setGeometry(0, below, splitView->width(), std::max(0, splitView->height() - below));
}
