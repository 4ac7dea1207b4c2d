// The cut-option sheet: its rows, the applied cut's selection and OK.
#include "prints/LMPrintOptionsPopup.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "model/cart/BRShoppingCart.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "prints/LMPrintOptionsCell.h"
#include "prints/PrintsDisplay.h"

namespace {
constexpr int kOptionsRowHeight = 60;
}

LMPrintOptionsPopup::LMPrintOptionsPopup(PrintsDisplay *display) : QObject(display), m_printsDisplay(display) {}

// The window may have a parent that destroys it first; the QPointer is then null and the delete
// does nothing. A sheet built without a parent is freed only here.
LMPrintOptionsPopup::~LMPrintOptionsPopup()
{
    delete m_window;
}

void LMPrintOptionsPopup::buildWindow()
{
    QWidget *parent = m_printsDisplay->detailView() ? m_printsDisplay->detailView()->window() : nullptr;
    m_window = new QDialog(parent);
    m_window->setObjectName(QStringLiteral("LMPrintOptionsPopup"));
    m_window->setWindowTitle(LMLocalizedString(QStringLiteral("Cut Options")));
    m_window->setWindowModality(Qt::WindowModal);
    m_window->resize(520, 380);
    auto *layout = new QVBoxLayout(m_window);
    auto *intro = new QLabel(LMLocalizedString(QStringLiteral("Choose how the pictures of this format are cut.")), m_window);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    // Model and delegate belong to the popup, the widgets to the dialog; the view takes ownership
    // of neither.
    m_model = new QStandardItemModel(this);
    m_table = new QTableView(m_window);
    m_table->setObjectName(QStringLiteral("mTable"));
    m_table->setModel(m_model);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_cell = new LMPrintOptionsCell(this);
    m_table->setItemDelegate(m_cell);
    layout->addWidget(m_table, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(LMLocalizedString(QStringLiteral("Cancel")), m_window);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_okButton = new QPushButton(LMLocalizedString(QStringLiteral("OK")), m_window);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, m_window, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, m_window, &QDialog::reject);
    // Both buttons and Escape end in finished, so this is the one place where the result arrives.
    // Whatever is not Accepted counts as Cancel.
    connect(m_window, &QDialog::finished, this, [this](int result) { didEndSheet(result == QDialog::Accepted ? 1 : -1); });
    // Without a chosen row OK would have no cut to give.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { m_okButton->setEnabled(selectedRow() >= 0); });
}

void LMPrintOptionsPopup::showOptionsAsSheet(QWidget *)
{
    // A second call while the sheet is open must not reload the rows, as that would throw away the
    // choice being made.
    if (m_isVisible)
        return;
    // The dialog is built once and reused. Its rows are loaded at each showing, because the
    // selected format can have changed since.
    if (!m_window)
        buildWindow();
    m_isVisible = true;
    // The table has its size before its rows are fitted to it.
    m_window->layout()->activate();
    LM_reloadData();
    // Returns at once without waiting for an answer; the choice is handled later in didEndSheet.
    m_window->open();
}

int LMPrintOptionsPopup::selectedRow() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void LMPrintOptionsPopup::LM_reloadData()
{
    // The method is public and can be called before the sheet was first shown, when there is no
    // model or table to fill.
    if (!m_model)
        return;
    const BRProductPtr format = m_printsDisplay->selectedProduct();
    const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
    // Row numbers index this list as well as the model, so the two are always filled together and
    // in the same order. Without a print format both are empty and OK ends up disabled.
    m_options = printFormat ? LMPrintsCutter::sharedCutter()->availableOptionsForProduct(printFormat) : QVariantList();
    // Clearing also removes the columns, so the column count has to be set again afterwards.
    m_model->clear();
    m_model->setColumnCount(1);
    for (const QVariant &option : std::as_const(m_options)) {
        auto *item = new QStandardItem;
        item->setData(option, Qt::UserRole);
        // The delegate paints the title itself and the item has no display text, so assistive
        // tools get the title through this role.
        item->setData(LMConfiguration::shared()->localizedString(option.toMap().value(LMCutOptionTitleKey).toString()),
                      Qt::AccessibleTextRole);
        m_model->appendRow(item);
    }
    const int count = int(m_options.size());
    const int height = m_table->viewport()->height();
    int rowHeight = kOptionsRowHeight;
    // Few options share the whole height: 3 rows in a 300-high viewport get 100 each. With 6 rows,
    // 360 would be needed, so they stay at 60 and the table scrolls.
    if (count > 0 && height > count * rowHeight)
        rowHeight = height / count;
    // The header does not let sections go below its minimum, so that is lowered before the row
    // height is set.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int row = 0; row < count; ++row)
        m_table->setRowHeight(row, rowHeight);
    m_table->clearSelection();
    // The row whose cut matches the cart item's applied cut is preselected. Without a cart item,
    // or with a cut that is not among the options, no row is selected.
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format);
    for (int row = 0; item && row < count; ++row)
        if (m_options.at(row).toMap().value(LMCutOptionKey).toInt() == item->appliedCut())
            m_table->selectionModel()->select(m_model->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Set directly because resetting the model drops the selection without a selectionChanged
    // signal, so the connected handler alone could leave the button in its former state.
    m_okButton->setEnabled(selectedRow() >= 0);
}

void LMPrintOptionsPopup::didEndSheet(int code)
{
    // Cleared before the early return, so that the sheet can be opened again after Cancel too.
    m_isVisible = false;
    const int row = selectedRow();
    if (code < 0 || row < 0)
        return;
    const int cut = m_options.at(row).toMap().value(LMCutOptionKey).toInt();
    // New pictures of the format take the cut chosen for all of them.
    if (const BRPrintsCartItemPtr item = m_printsDisplay->currentPrintsCartItem())
        item->setAppliedCut(cut);
    m_printsDisplay->changePrintItemsToCutType(cut, false);
}

// Null until the sheet is first shown, and again once a parent window has destroyed the dialog.
QDialog *LMPrintOptionsPopup::window() const
{
    return m_window;
}
