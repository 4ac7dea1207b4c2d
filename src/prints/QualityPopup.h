#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <optional>

#include "model/cart/LMPrintEntry.h"
#include "model/product/BRProduct.h"

class LMQualityCell;
class PrintsDisplay;
class QCheckBox;
class QComboBox;
class QDialog;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

// The quality sheet of the prints screen: the pictures shown for the
// selected format, each with its count, a menu of the list's formats (or
// Delete) and the quality it reaches on the chosen one. The customer moves
// pictures by hand or lets the automatic optimisation pick, for each, the
// format nearest its own among the earlier ones where it prints best; OK
// applies the moves to the cart, Cancel leaves the cart as it was. The rows
// keep their positions themselves: the cart's entries are not written to.
// A window-modal dialog. Main thread only.
class QualityPopup : public QObject
{
    Q_OBJECT
public:
    struct Row
    {
        LMPrintEntry entry;
        // The menu position: 0 Delete, k the list's k-th format.
        int index = 0;
    };

    explicit QualityPopup(PrintsDisplay *display);
    ~QualityPopup() override;

    // Opens the sheet on the window unless it is open.
    void showPopupAsSheet(QWidget *window);
    bool isVisible() const { return m_isVisible; }
    QDialog *window() const;
    QTableView *table() const { return m_table; }
    QCheckBox *autoOptimizeButton() const { return m_autoOptimizeButton; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    // The row's format menu (the persistent editor); null when not shown.
    QComboBox *formatMenuForRow(int row) const;

    const QList<Row> &rows() const { return m_items; }
    void LM_reloadData();
    int LM_selectedProductIndex() const;
    void fillMenu(QComboBox *menu) const;
    void changeFormat(int row, int position);
    void removeFromOrder(int row);
    void autoOptimize(bool on);
    void autoMove();
    bool autoMoveElementWithAttributes(Row &row) const;
    void saveStateBeforeAutoMove();
    void restoreStateBeforeAutoMove();
    std::optional<QSizeF> printSizeInMillimeterForSelectedIndex(int position) const;
    std::optional<float> printResolutionForSelectedIndex(int position) const;
    void imageLoaded();
    // OK (1) or Cancel (-1).
    void didEndSheet(int code);

private:
    void buildWindow();
    void setPosition(int row, int position);
    void redrawRows();
    // The format at a menu position; null for Delete and past the list.
    BRProductPtr formatAtPosition(int position) const;

    PrintsDisplay *m_printsDisplay = nullptr;
    QPointer<QDialog> m_window;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    LMQualityCell *m_cell = nullptr;
    QCheckBox *m_autoOptimizeButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QList<Row> m_items;
    QList<int> m_savedCells;
    bool m_isVisible = false;
    bool m_hasSavedState = false;
    int m_imageObserver = -1;
};
