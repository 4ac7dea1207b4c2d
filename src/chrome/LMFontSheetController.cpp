/*
 * Runs a modal sheet that maps each given font name to a substitute font. showReplacementSheet()
 * builds a new window, fills the mappings with a default, adds one cell per name and blocks until
 * the dialog ends. Meanwhile the cells call changeSurrogate(), which rewrites their entry in the
 * shared mappings. Cancelling empties the mappings, and replacedFonts() reads that emptiness as no
 * answer, so call it after the sheet has returned.
 */
#include "chrome/LMFontSheetController.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "helpers/LMConfiguration.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMFontMappingCell.h"
#include "chrome/LMPopUpButton.h"

namespace {
// A function-local static, so the provider exists whenever it is first asked for; until one is
// set, availableFonts() returns an empty list.
std::function<QVariantList()> &provider()
{
    static std::function<QVariantList()> function;
    return function;
}

constexpr int kRowHeight = 36;
const QColor kBackgroundColor = QColor::fromRgbF(0.6235f, 0.6431f, 0.8392f, 0.5f);
} // namespace

LMFontSheetController::LMFontSheetController(QObject *parent)
    : QObject(parent)
{
}

LMFontSheetController::~LMFontSheetController()
{
    // The window may have a parent that deleted it already; the QPointer is then null and the
    // delete does nothing.
    delete m_window.data();
}

QVariantList LMFontSheetController::availableFonts()
{
    return provider() ? provider()() : QVariantList();
}

void LMFontSheetController::setAvailableFontsProvider(std::function<QVariantList()> function)
{
    provider() = std::move(function);
}

void LMFontSheetController::buildWindow(QWidget *parent)
{
    // Each showing starts from a new dialog; the last one stays alive after closing, so window()
    // and table() still work until here.
    delete m_window.data();
    m_window = new QDialog(parent);
    // Without a parent there is no window to block, so the sheet blocks the whole application.
    m_window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    m_window->resize(560, 300);
    auto *layout = new QVBoxLayout(m_window);

    m_backgroundView = new BRBackgroundView(m_window);
    m_backgroundView->setBackgroundColor(kBackgroundColor);
    m_backgroundView->setDrawsBorder(false);
    auto *backgroundLayout = new QVBoxLayout(m_backgroundView);
    backgroundLayout->setContentsMargins(1, 1, 1, 1);
    m_table = new QTableWidget(0, 1, m_backgroundView);
    m_table->setHorizontalHeaderLabels({QString::fromLatin1(MappingsColumn)});
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setFrameShape(QFrame::NoFrame);
    // The table and its viewport paint no background, which lets the coloured view behind them
    // show through.
    m_table->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    m_table->viewport()->setAutoFillBackground(false);
    backgroundLayout->addWidget(m_table);
    layout->addWidget(m_backgroundView, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, m_window);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &LMFontSheetController::okButtonClicked);
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
            &LMFontSheetController::cancelButtonClicked);
    // Closing the sheet any other way is a Cancel.
    connect(m_window, &QDialog::rejected, this, [this] { m_mappings.clear(); });
    layout->addWidget(buttons);
}

void LMFontSheetController::showReplacementSheet(QWidget *window, const QStringList &names)
{
    buildWindow(window);
    // 2. Every missing name starts on the first available font.
    m_mappings.clear();
    const QVariantList fonts = availableFonts();
    // With no fonts available, each name gets a default QFont.
    const QFont firstFont = fonts.isEmpty() ? QFont() : fonts.first().toMap().value(QString::fromLatin1(FontKey)).value<QFont>();
    for (const QString &name : names)
        m_mappings.insert(name, firstFont);
    // 1. One mapping cell per row, reporting to us.
    m_table->setRowCount(int(m_mappings.size()));
    int row = 0;
    for (auto it = m_mappings.cbegin(); it != m_mappings.cend(); ++it, ++row) {
        auto *cell = new LMFontMappingCell;
        cell->setController(this);
        // The cell's name must equal the map key, since changeSurrogate() finds the entry by it.
        cell->setObjectValue(it.key());
        // The table takes ownership of the cell, which is deleted along with it.
        m_table->setCellWidget(row, 0, cell);
    }
    // 3. Modal on the window until OK or Cancel.
    m_window->exec();
    m_window->hide();
}

std::optional<QMap<QString, QFont>> LMFontSheetController::replacedFonts() const
{
    // Also the result before the first sheet, or when the sheet was given no names.
    if (m_mappings.isEmpty())
        return std::nullopt;
    return m_mappings;
}

void LMFontSheetController::okButtonClicked()
{
    if (m_window)
        m_window->done(QDialog::Accepted);
}

void LMFontSheetController::cancelButtonClicked()
{
    // done(Rejected) clears the mappings through the rejected signal as well; clearing here covers
    // the case of no window.
    m_mappings.clear();
    if (m_window)
        m_window->done(QDialog::Rejected);
}

void LMFontSheetController::changeSurrogate(LMFontMappingCell *cell)
{
    // Only names already in the map are accepted; otherwise the insert below would add an entry.
    if (!cell || !m_mappings.contains(cell->name()))
        return;
    const QVariantList fonts = availableFonts();
    const int index = cell->popupButton()->currentIndex();
    // The index is -1 when the pop-up is empty, and the list is fetched anew here, so it may be
    // shorter than the menu.
    if (index < 0 || index >= fonts.size())
        return;
    m_mappings.insert(cell->name(), fonts.at(index).toMap().value(QString::fromLatin1(FontKey)).value<QFont>());
    cell->update();
}

LMFontMappingCell *LMFontSheetController::cellAtRow(int row) const
{
    return m_table ? qobject_cast<LMFontMappingCell *>(m_table->cellWidget(row, 0)) : nullptr;
}
