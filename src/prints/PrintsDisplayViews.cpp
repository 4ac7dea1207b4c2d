// The prints screen's detail panel: its grid, buttons and pocket controls,
// the buttons that follow the grid's selection, the copy and removal
// commands, the key-view chain and what the grid and the list ask.
#include "prints/PrintsDisplay.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "chrome/LMChromeFont.h"
#include "chrome/LMPocketIndicator.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "images/BRImage.h"
#include "model/product/BRProtocolData.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/LMPrintImageViewCell.h"

namespace {
const QString kViewsCutOptionsEnabledKey = QStringLiteral("BRPrefsCutOptionsEnabled");
constexpr int kPocketMargin = 8;
constexpr int kPocketIndicatorWidth = 180;
constexpr int kPocketIndicatorHeight = 12;
constexpr int kLevelStep = 25;
} // namespace

// ---- Building

QPushButton *PrintsDisplay::addButton(QBoxLayout *row, const char *name, const char *title)
{
    auto *button = new QPushButton(LMLocalizedString(QString::fromUtf8(title)), row->parentWidget());
    button->setObjectName(QString::fromUtf8(name));
    row->addWidget(button);
    return button;
}

void PrintsDisplay::buildPrintsDetailView()
{
    auto *layout = static_cast<QVBoxLayout *>(detailView()->layout());
    // The grid shows the format's pictures; the product's own picture gives it the room.
    productImage()->hide();

    m_pocketContentsBg = new QWidget(detailView());
    m_pocketContentsBg->setObjectName(QStringLiteral("mPocketContentsBg"));
    m_pocketContentsBg->setFixedHeight(PocketControlsHeight);
    m_pocketContentsBg->installEventFilter(this);
    m_cameraButton = new QPushButton(LMLocalizedString(QStringLiteral("Camera")), m_pocketContentsBg);
    m_cameraButton->setObjectName(QStringLiteral("mISightButton"));
    m_cameraButton->setToolTip(LMLocalizedString(QStringLiteral("ISCTakePictures")));
    m_progressIndicator = new LMPocketIndicator(m_pocketContentsBg);
    m_progressIndicator->setObjectName(QStringLiteral("mProgressIndicator"));
    m_pocketContents = new QLabel(m_pocketContentsBg);
    m_pocketContents->setObjectName(QStringLiteral("mPocketContents"));
    m_pocketContents->setFont(LMChromeFont::systemFont(12, true));
    m_addPocketContents = new QLabel(LMLocalizedString(QStringLiteral("Add pictures to fill the pocket.")), m_pocketContentsBg);
    m_addPocketContents->setObjectName(QStringLiteral("mAddPocketContents"));
    layout->addWidget(m_pocketContentsBg);

    m_imageView = new BRPrintsImageView(detailView());
    m_imageView->setObjectName(QStringLiteral("mImageView"));
    m_imageView->setPrintsDelegate(this);
    layout->addWidget(m_imageView, 1);

    auto *bar = new QWidget(detailView());
    bar->setObjectName(QStringLiteral("mButtonBar"));
    // Three rows, so that the longer German titles fit the narrow panel.
    auto *rows = new QVBoxLayout(bar);
    rows->setContentsMargins(8, 6, 8, 8);
    auto *ends = new QHBoxLayout;
    auto *copies = new QHBoxLayout;
    auto *buttons = new QHBoxLayout;
    rows->addLayout(ends);
    rows->addLayout(copies);
    rows->addLayout(buttons);
    // A click on a format's picture opens it here: this is the way back to
    // the formats (or to the cart, when the prints came from there).
    m_formatsButton = addButton(ends, "mFormatsButton", "All Formats");
    ends->addStretch(1);
    m_spinner = new LMSpinner(bar);
    m_spinner->setObjectName(QStringLiteral("mSpinner"));
    m_spinner->hide();
    ends->addWidget(m_spinner);
    m_orderButton = addButton(ends, "mOrderButton", "Add to Cart");
    m_orderButton->setDefault(true);
    // An edition without a cart has nowhere to put the prints.
    m_orderButton->setVisible(!BRPreferences::preferences()->bundleBoolValue(BRBundleDisableShoppingCart));
    m_addCopyButton = addButton(copies, "mAddCopyButton", "Add Copy");
    m_removeCopyButton = addButton(copies, "mRemoveCopyButton", "Remove Copy");
    copies->addStretch(1);
    m_trashButton = addButton(buttons, "mTrashButton", "Remove Pictures");
    m_cutButton = addButton(buttons, "mCutButton", "Cut Options…");
    m_actionButton = new QToolButton(bar);
    m_actionButton->setObjectName(QStringLiteral("mActionButton"));
    m_actionButton->setText(LMLocalizedString(QStringLiteral("Actions")));
    m_actionButton->setToolTip(LMLocalizedString(QStringLiteral("More commands for the chosen pictures")));
    m_actionButton->setPopupMode(QToolButton::InstantPopup);
    buttons->addWidget(m_actionButton);
    buttons->addStretch(1);
    auto *spare = new QHBoxLayout;
    spare->addStretch(1);
    rows->addLayout(spare);
    m_buttonsRow = buttons;
    m_spareRow = spare;
    layout->addWidget(bar);

    connect(m_formatsButton, &QPushButton::clicked, this, [this] { showListView(OwnSender); });
    connect(m_addCopyButton, &QPushButton::clicked, this, [this] { addCopy(); });
    connect(m_removeCopyButton, &QPushButton::clicked, this, [this] { removeCopy(); });
    connect(m_trashButton, &QPushButton::clicked, this, [this] { removeAll(); });
    connect(m_cutButton, &QPushButton::clicked, this, [this] { showOptions(); });
    connect(m_orderButton, &QPushButton::clicked, this, [this] { putInCart(); });
    connect(m_cameraButton, &QPushButton::clicked, this, [this] { showISightGrabber(); });
    buildMenus();
    detailView()->installEventFilter(this);
    tableView()->viewport()->installEventFilter(this);
    updatePocketControls(false);
    disableSelectionButtons();
}

QWidget *PrintsDisplay::scrollView() const
{
    return m_imageView;
}

bool PrintsDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == m_pocketContentsBg)
        layoutPocketControls();
    else if (event->type() == QEvent::Resize && watched == detailView())
        splitViewDidResizeSubviews();
    else if (event->type() == QEvent::ToolTip && watched == tableView()->viewport()) {
        showQualityToolTip(static_cast<QHelpEvent *>(event));
        return true;
    }
    return ListDisplay::eventFilter(watched, event);
}

void PrintsDisplay::splitViewDidResizeSubviews()
{
    fitButtonRows();
    checkInterfaceElements();
}

void PrintsDisplay::fitButtonRows()
{
    if (!m_buttonsRow || !m_spareRow)
        return;
    // A window 1024 points wide leaves the panel too narrow for the three
    // (the German titles are the longer); squeezed, their titles were cut.
    const bool inRow = m_buttonsRow->indexOf(m_actionButton) >= 0;
    int spacing = m_buttonsRow->spacing();
    if (spacing < 0)
        spacing = m_actionButton->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::ToolButton, Qt::Horizontal);
    const QMargins outer = m_buttonsRow->parentWidget() && m_buttonsRow->parentWidget()->layout()
                               ? m_buttonsRow->parentWidget()->layout()->contentsMargins()
                               : QMargins();
    const QMargins panel = detailView()->layout() ? detailView()->layout()->contentsMargins() : QMargins();
    const int needed = outer.left() + outer.right() + m_trashButton->sizeHint().width() + m_cutButton->sizeHint().width()
                       + m_actionButton->sizeHint().width() + 2 * std::max(spacing, 0);
    const bool fits = needed <= detailView()->width() - panel.left() - panel.right();
    if (fits == inRow)
        return;
    if (fits) {
        m_spareRow->removeWidget(m_actionButton);
        m_buttonsRow->insertWidget(m_buttonsRow->indexOf(m_cutButton) + 1, m_actionButton);
    } else {
        m_buttonsRow->removeWidget(m_actionButton);
        m_spareRow->insertWidget(0, m_actionButton);
    }
}

// ---- Pocket controls

void PrintsDisplay::updatePocketControls(bool pocket)
{
    // 5. The grid takes the pocket controls' height when they go.
    m_pocketContentsBg->setVisible(pocket);
    // A pocket format has the one cut.
    m_cutButton->setEnabled(!pocket);
    m_cameraButton->setVisible(pocket);
    m_progressIndicator->setVisible(pocket);
    m_pocketContents->setVisible(pocket);
    m_addPocketContents->hide();
    if (!pocket)
        return;
    // 6. Say how many prints the pocket holds and how many go beyond it.
    const int laid = printentries::clampedCount(printentries::countPrints(displayedImages()));
    const BRProtocolDataPtr data = selectedProduct() ? selectedProduct()->protocolData() : nullptr;
    const int covered = data ? data->coveredByPocket() : 0;
    const int extra = laid > covered ? laid - covered : 0;
    const int shown = laid > covered ? covered : laid;
    m_pocketContents->setText(extra != 0 ? platform::format(QStringLiteral("%d + %d"), covered, extra)
                                         : platform::format(QStringLiteral("%d / %d"), shown, covered));
    if (extra == 0) {
        m_progressIndicator->setMinValue(covered - kLevelStep);
        m_progressIndicator->setMaxValue(covered);
        m_progressIndicator->setDoubleValue(shown);
        m_progressIndicator->setWarningValue(shown % kLevelStep == 0 ? shown : covered - kLevelStep);
    } else {
        m_progressIndicator->setMinValue(0);
        m_progressIndicator->setMaxValue(kLevelStep);
        m_progressIndicator->setDoubleValue(kLevelStep);
        m_progressIndicator->setWarningValue(0);
    }
    layoutPocketControls();
}

void PrintsDisplay::layoutPocketControls()
{
    const int height = m_pocketContentsBg->height();
    const QSize camera = m_cameraButton->sizeHint();
    m_cameraButton->setGeometry(kPocketMargin, (height - camera.height()) / 2, camera.width(), camera.height());
    m_pocketContents->adjustSize();
    const QSize text = m_pocketContents->size();
    m_pocketContents->move(m_pocketContentsBg->width() - kPocketMargin - text.width(), (height - text.height()) / 2);
    const QRect level(m_cameraButton->geometry().right() + 1 + kPocketMargin, (height - kPocketIndicatorHeight) / 2,
                      kPocketIndicatorWidth, kPocketIndicatorHeight);
    m_progressIndicator->setGeometry(level);
    m_addPocketContents->setGeometry(level.x(), 0, kPocketIndicatorWidth, height);
    checkInterfaceElements();
}

void PrintsDisplay::checkInterfaceElements()
{
    if (!isPocket())
        return;
    // It ends PocketIndicatorGap left of the counter text, never narrower than nothing.
    const int limit = m_pocketContents->x() - PocketIndicatorGap;
    QRect level = m_progressIndicator->geometry();
    if (level.x() + level.width() > limit) {
        level.setWidth(std::max(limit - level.x(), 0));
        m_progressIndicator->setGeometry(level);
    }
}

// ---- Buttons and the key-view chain

void PrintsDisplay::disableSelectionButtons()
{
    m_addCopyButton->setEnabled(false);
    m_removeCopyButton->setEnabled(false);
    m_trashButton->setEnabled(false);
}

void PrintsDisplay::imageViewChangedSelection(BRImageView *)
{
    const std::vector<int> &selection = m_imageView->selectedIndexes();
    if (selection.empty()) {
        disableSelectionButtons();
        return;
    }
    const BRProductPtr format = m_printsObject ? m_printsObject->product() : nullptr;
    m_addCopyButton->setEnabled(selection.size() > 1
                                || canAddCopyOfImageWithAttributes(m_imageView->attributesAtIndex(selection.front()), format));
    m_removeCopyButton->setEnabled(true);
    m_trashButton->setEnabled(true);
}

void PrintsDisplay::setKeyViewForAfterLast(QWidget *view)
{
    m_afterLastView = view;
    linkKeyViews();
}

void PrintsDisplay::linkKeyViews()
{
    QWidget *after = m_afterLastView;
    const auto link = [](QWidget *first, QWidget *second) {
        // Only widgets of one window can follow each other.
        if (first && second && first->window() == second->window())
            QWidget::setTabOrder(first, second);
    };
    link(tableView(), after);
    if (!m_cameraButton->isHidden()) {
        link(m_cutButton, m_cameraButton);
        link(m_cameraButton, after);
    } else {
        link(m_cutButton, after);
    }
}

// ---- Copies and removal

void PrintsDisplay::addCopy()
{
    if (!m_printsObject)
        return;
    const BRProductPtr format = m_printsObject->product();
    QList<QVariantMap> pictures;
    for (int index : m_imageView->selectedIndexes())
        pictures.append(m_imageView->attributesAtIndex(index));
    // One refresh for all the copies, also after a refusal ends them.
    bool added = false;
    bool anyNew = false;
    for (const QVariantMap &picture : pictures) {
        bool wasPresent = false;
        if (!addOneImage(picture, format, &wasPresent))
            break;
        added = true;
        anyNew = anyNew || !wasPresent;
    }
    if (added)
        refreshAfterAdding(format, anyNew);
    m_imageView->viewport()->update();
}

void PrintsDisplay::removeAll()
{
    endEditing();
    const BRProductPtr format = m_printsObject ? m_printsObject->product() : nullptr;
    const std::vector<int> selection = m_imageView->selectedIndexes();
    QList<QVariantMap> pictures;
    for (int index : selection)
        pictures.append(m_imageView->attributesAtIndex(index));
    for (qsizetype i = 0; i < pictures.size(); ++i)
        removeImageWithAttributes(pictures.at(i), format, false, i + 1 == pictures.size());
    imageViewChangedSelection(m_imageView);
}

void PrintsDisplay::removeCopy()
{
    endEditing();
    const BRProductPtr format = m_printsObject ? m_printsObject->product() : nullptr;
    const std::size_t before = m_imageView->selectedIndexes().size();
    QList<QVariantMap> pictures;
    for (int index : m_imageView->selectedIndexes())
        pictures.append(m_imageView->attributesAtIndex(index));
    for (const QVariantMap &picture : pictures)
        removeImageWithAttributes(picture, format, true, true);
    if (m_imageView->selectedIndexes().size() != before)
        imageViewChangedSelection(m_imageView);
}

// ---- What the grid and the list ask

void PrintsDisplay::imageViewClickedQualityIndicator(BRImageView *, int)
{
    showQualityPopup(-1);
}

std::optional<QSizeF> PrintsDisplay::printSizeInMillimeterForImage(const BRImage &image, BRImageView *)
{
    // An index page is made at the format's own size and resolution: rating
    // it would only warn about the page's shape.
    const BRPrintsCartItemPtr item = currentPrintsCartItem();
    if (item && item->dictionaryForImageAtPath(image.path()).indexPrint)
        return std::nullopt;
    const BRProtocolDataPtr data = selectedProduct() ? selectedProduct()->protocolData() : nullptr;
    const QSizeF size = data ? data->pictureSize() : QSizeF();
    if (!(size.width() > 0 && size.height() > 0))
        return std::nullopt;
    return size;
}

std::optional<float> PrintsDisplay::printResolutionForImage(const BRImage &, BRImageView *)
{
    const BRProtocolDataPtr data = selectedProduct() ? selectedProduct()->protocolData() : nullptr;
    if (!data || data->dotsPerMm() <= 0)
        return std::nullopt;
    return float(data->dotsPerMm());
}

QString PrintsDisplay::qualityToolTipForRow(int row, QRect *rect)
{
    auto *cell = qobject_cast<BRPrintsCell *>(tableView()->itemDelegate());
    const BRProductPtr product = objectValueForRow(row);
    if (!cell || !product)
        return {};
    cell->setObjectValue(QVariant::fromValue(product));
    const QRect frame = tableView()->visualRect(tableView()->model()->index(row, 0));
    if (rect)
        *rect = cell->qualityButtonFrameForCellFrame(frame).toRect();
    const std::optional<LMQualityLevel> level = cell->qualityLevel();
    return level ? LMLocalizedString(level->text()) : QString();
}

void PrintsDisplay::showQualityToolTip(QHelpEvent *event)
{
    const QModelIndex index = tableView()->indexAt(event->pos());
    QRect frame;
    const QString text = index.isValid() ? qualityToolTipForRow(index.row(), &frame) : QString();
    if (text.isEmpty() || !frame.contains(event->pos())) {
        QToolTip::hideText();
        event->ignore();
        return;
    }
    QToolTip::showText(event->globalPos(), text, tableView()->viewport(), frame);
}

void PrintsDisplay::printsOptionsChanged()
{
    reloadImageViewForProduct(selectedProduct());
}

bool PrintsDisplay::cutOptionsAvailable() const
{
    const QVariant value = BRPreferences::preferences()->bundlekeyValue(kViewsCutOptionsEnabledKey);
    return !value.isValid() || value.toBool();
}
