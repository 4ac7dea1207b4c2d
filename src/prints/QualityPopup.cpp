// The quality sheet: its rows and their format menus, the automatic
// optimisation with its saved positions, and the moves OK applies.
#include "prints/QualityPopup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"
#include "prints/LMQualityCell.h"
#include "prints/PrintsDisplay.h"
#include "renderer/LMQualityIndicator.h"

namespace {
const QString kQualityImagePathKey = QStringLiteral("ImagePath");
const QString kQualityCountKey = QStringLiteral("count");
const QString kQualityDisplayNameKey = QStringLiteral("dispname");
constexpr int kQualityRowHeight = 90;
} // namespace

QualityPopup::QualityPopup(PrintsDisplay *display) : QObject(display), m_printsDisplay(display)
{
    m_imageObserver = NotificationCenter::defaultCenter()->addObserver(this, BRImageLoadedNotification,
                                                                       [this](const Notification &) { imageLoaded(); });
}

QualityPopup::~QualityPopup()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    delete m_window;
}

void QualityPopup::buildWindow()
{
    QWidget *parent = m_printsDisplay->detailView() ? m_printsDisplay->detailView()->window() : nullptr;
    m_window = new QDialog(parent);
    m_window->setObjectName(QStringLiteral("QualityPopup"));
    m_window->setWindowTitle(LMLocalizedString(QStringLiteral("Print Quality")));
    m_window->setWindowModality(Qt::WindowModal);
    m_window->resize(560, 420);
    auto *layout = new QVBoxLayout(m_window);
    auto *intro = new QLabel(LMLocalizedString(QStringLiteral("Choose a format on which each picture prints well, or remove it from the order.")),
                             m_window);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_model = new QStandardItemModel(this);
    m_table = new QTableView(m_window);
    m_table->setObjectName(QStringLiteral("mTable"));
    m_table->setModel(m_model);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(kQualityRowHeight);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_cell = new LMQualityCell(this);
    m_cell->setSheet(this);
    m_table->setItemDelegate(m_cell);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    m_autoOptimizeButton = new QCheckBox(LMLocalizedString(QStringLiteral("Move pictures to formats where they print well")), m_window);
    m_autoOptimizeButton->setObjectName(QStringLiteral("autoOptimizeButton"));
    buttons->addWidget(m_autoOptimizeButton, 1);
    m_cancelButton = new QPushButton(LMLocalizedString(QStringLiteral("Cancel")), m_window);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(LMLocalizedString(QStringLiteral("OK")), m_window);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    // The check box's own click switches automatic optimisation; setting it from code does not.
    connect(m_autoOptimizeButton, &QCheckBox::clicked, this, [this](bool on) { autoOptimize(on); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { m_window->accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_window->reject(); });
    connect(m_window, &QDialog::finished, this, [this](int result) {
        m_autoOptimizeButton->setChecked(false);
        m_hasSavedState = false;
        didEndSheet(result == QDialog::Accepted ? 1 : -1);
    });
}

// ---- Opening and rows

void QualityPopup::showPopupAsSheet(QWidget *)
{
    if (m_isVisible)
        return;
    if (!m_window)
        buildWindow();
    m_isVisible = true;
    m_hasSavedState = false;
    m_autoOptimizeButton->setChecked(false);
    LM_reloadData();
    m_window->open();
}

void QualityPopup::LM_reloadData()
{
    if (!m_model)
        return;
    m_items.clear();
    const int position = LM_selectedProductIndex() + 1;
    LMLogTrace("selected product position: %d", position);
    for (const LMPrintEntry &entry : m_printsDisplay->displayedImages())
        m_items.append(Row{entry, position});
    m_model->clear();
    m_model->setColumnCount(1);
    for (const Row &row : m_items) {
        auto *item = new QStandardItem;
        item->setEditable(true);
        item->setData(row.entry.path, LMQualityCell::PathRole);
        item->setData(row.entry.count, LMQualityCell::CountRole);
        item->setData(row.index, LMQualityCell::PositionRole);
        item->setData(QFileInfo(row.entry.path).fileName(), Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_table->openPersistentEditor(m_model->index(row, 0));
    LMLogTrace("number of rows: %d", int(m_items.size()));
}

int QualityPopup::LM_selectedProductIndex() const
{
    const BRProductPtr selected = m_printsDisplay->selectedProduct();
    const BRProductPtr root = selected ? selected->productRoot() : nullptr;
    const BRProductList list = m_printsDisplay->productList();
    for (qsizetype i = 0; root && i < list.size(); ++i) {
        const BRProductPtr candidate = list.at(i) ? list.at(i)->productRoot() : nullptr;
        if (candidate && candidate->productID() == root->productID())
            return int(i);
    }
    LMLogTrace("No selection found");
    return 0;
}

BRProductPtr QualityPopup::formatAtPosition(int position) const
{
    const BRProductList list = m_printsDisplay->productList();
    if (position < 1 || position > list.size())
        return nullptr;
    return list.at(position - 1);
}

void QualityPopup::fillMenu(QComboBox *menu) const
{
    menu->clear();
    menu->addItem(LMLocalizedString(QStringLiteral("Delete")));
    for (const BRProductPtr &format : m_printsDisplay->productList()) {
        const BRProductPtr root = format->productRoot();
        menu->addItem(LMConfiguration::shared()->localizedString((root ? root : format)->attribute(kQualityDisplayNameKey)));
    }
}

QComboBox *QualityPopup::formatMenuForRow(int row) const
{
    if (!m_table || row < 0 || row >= m_model->rowCount())
        return nullptr;
    QWidget *controls = m_table->indexWidget(m_model->index(row, 0));
    return controls ? controls->findChild<QComboBox *>() : nullptr;
}

std::optional<QSizeF> QualityPopup::printSizeInMillimeterForSelectedIndex(int position) const
{
    BRProductPtr format = formatAtPosition(position);
    if (!format && position == 0 && !m_printsDisplay->productList().isEmpty())
        format = m_printsDisplay->productList().first();
    const BRProductPtr root = format ? format->productRoot() : nullptr;
    const BRProtocolDataPtr data = root ? root->protocolData() : nullptr;
    const QSizeF size = data ? data->pictureSize() : QSizeF();
    if (!(size.width() > 0 && size.height() > 0))
        return std::nullopt;
    return size;
}

std::optional<float> QualityPopup::printResolutionForSelectedIndex(int position) const
{
    BRProductPtr format = formatAtPosition(position);
    if (!format && position == 0 && !m_printsDisplay->productList().isEmpty())
        format = m_printsDisplay->productList().first();
    const BRProductPtr root = format ? format->productRoot() : nullptr;
    const BRProtocolDataPtr data = root ? root->protocolData() : nullptr;
    if (!data || data->dotsPerMm() <= 0)
        return std::nullopt;
    return float(data->dotsPerMm());
}

void QualityPopup::imageLoaded()
{
    if (m_isVisible && m_table)
        m_table->viewport()->update();
}

// ---- Positions

void QualityPopup::setPosition(int row, int position)
{
    if (row < 0 || row >= m_items.size())
        return;
    m_items[row].index = position;
    const QModelIndex index = m_model->index(row, 0);
    m_model->setData(index, position, LMQualityCell::PositionRole);
    if (QComboBox *menu = formatMenuForRow(row)) {
        // The menu follows the row (it may be the menu that was used).
        const QSignalBlocker blocker(menu);
        menu->setCurrentIndex(position);
    }
    m_table->update(index);
}

void QualityPopup::redrawRows()
{
    for (int row = 0; row < m_items.size(); ++row)
        setPosition(row, m_items.at(row).index);
}

void QualityPopup::changeFormat(int row, int position)
{
    setPosition(row, position);
    m_autoOptimizeButton->setChecked(false);
    saveStateBeforeAutoMove();
}

void QualityPopup::removeFromOrder(int row)
{
    setPosition(row, 0);
    m_autoOptimizeButton->setChecked(false);
}

void QualityPopup::saveStateBeforeAutoMove()
{
    m_savedCells.clear();
    for (const Row &row : m_items) {
        LMLogTrace("saving position %d", row.index);
        m_savedCells.append(row.index);
    }
    m_hasSavedState = true;
}

void QualityPopup::restoreStateBeforeAutoMove()
{
    LMLogTrace("Restore");
    for (int row = 0; row < m_items.size() && row < m_savedCells.size(); ++row)
        m_items[row].index = m_savedCells.at(row);
    redrawRows();
}

void QualityPopup::autoOptimize(bool on)
{
    if (on) {
        saveStateBeforeAutoMove();
        autoMove();
    } else if (m_hasSavedState) {
        restoreStateBeforeAutoMove();
    }
}

void QualityPopup::autoMove()
{
    if (m_hasSavedState)
        restoreStateBeforeAutoMove();
    for (Row &row : m_items) {
        LMLogTrace("image index: %d", row.index - 1);
        autoMoveElementWithAttributes(row);
    }
    redrawRows();
}

bool QualityPopup::autoMoveElementWithAttributes(Row &row) const
{
    if (row.index == 0)
        return false;
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(row.entry.path);
    if (!image)
        return false;
    int chosen = -1;
    float best = 0;
    for (int candidate = row.index - 1; candidate >= 0; --candidate) {
        const std::optional<QSizeF> size = printSizeInMillimeterForSelectedIndex(candidate + 1);
        const std::optional<float> resolution = printResolutionForSelectedIndex(candidate + 1);
        // A format without lab data rates nothing and is never chosen.
        if (!size || !resolution)
            continue;
        const std::optional<LMQualityLevel> level = LMQualityIndicator::qualityOfImage(image.get(), *size, *resolution, true);
        const float percentage = level ? level->minPercentage() : 0;
        const BRProductPtr format = formatAtPosition(candidate + 1);
        LMLogTrace("Quality for %@ is %f", format ? format->productIDPath() : QString(), percentage);
        // The nearest of equal ones wins: only a greater one replaces it.
        if (percentage > best) {
            best = percentage;
            chosen = candidate;
        }
    }
    if (chosen >= 0 && best > 0)
        row.index = chosen + 1;
    return false;
}

// ---- Ending

void QualityPopup::didEndSheet(int code)
{
    m_isVisible = false;
    if (code < 0)
        return;
    const int source = LM_selectedProductIndex();
    const BRProductPtr sourceFormat = formatAtPosition(source + 1);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    // A picture leaves its format only when its new one will take it: the
    // new format's group and its count limit are checked first, counting
    // the copies this sheet already moved there.
    QHash<BRProductPtr, int> planned;
    QVariantList stayed;
    for (const Row &row : std::as_const(m_items)) {
        const int target = row.index - 1;
        if (target == source)
            continue;
        QVariantMap attributes{{kQualityImagePathKey, row.entry.path}, {kQualityCountKey, row.entry.count}};
        const BRProductPtr targetFormat = formatAtPosition(row.index);
        if (target >= 0 && targetFormat) {
            const QString group = targetFormat->categoryName();
            const bool groupTaken = cart->group().isNull() || cart->group() == group || cart->canAddGroup(group);
            const int copies = std::max(row.entry.count, 1);
            const int room = cart->maxMoreToAddToProduct(targetFormat);
            if (!groupTaken || copies + planned.value(targetFormat) > room) {
                stayed << QFileInfo(row.entry.path).fileName();
                continue;
            }
            planned[targetFormat] += copies;
        }
        m_printsDisplay->removeImageWithAttributes(attributes, sourceFormat, false, false);
        if (target >= 0 && targetFormat) {
            LMLogTrace("from %@ to %@", sourceFormat ? sourceFormat->productIDPath() : QString(), targetFormat->productIDPath());
            m_printsDisplay->addImageWithAttributes(attributes, targetFormat, false);
        }
    }
    m_printsDisplay->reloadImageViewForProduct(m_printsDisplay->selectedProduct());
    m_printsDisplay->refreshAllViews();
    if (!stayed.isEmpty())
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("Some pictures were not moved")),
                        QStringLiteral("These pictures stay on their format, because the chosen format cannot take them: %@"),
                        LMLocalizedString(QStringLiteral("OK")), {}, {}, stayed);
}

QDialog *QualityPopup::window() const
{
    return m_window;
}
