#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

class LMPrintOptionsCell;
class PrintsDisplay;
class QDialog;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;

// The cut-option sheet of the prints screen: the selected format's cut
// options as radio rows with picture, title and description, the applied
// cut's row selected; OK gives every shown picture of the format the chosen
// cut. OK stays disabled while no row is selected. A window-modal dialog.
// Main thread only.
class LMPrintOptionsPopup : public QObject
{
    Q_OBJECT
public:
    explicit LMPrintOptionsPopup(PrintsDisplay *display);
    ~LMPrintOptionsPopup() override;

    void showOptionsAsSheet(QWidget *window);
    bool isVisible() const { return m_isVisible; }
    void LM_reloadData();
    // OK (1) or Cancel (-1).
    void didEndSheet(int code);

    QDialog *window() const;
    QTableView *table() const { return m_table; }
    QPushButton *okButton() const { return m_okButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    const QVariantList &options() const { return m_options; }

private:
    void buildWindow();
    int selectedRow() const;

    PrintsDisplay *m_printsDisplay = nullptr;
    QPointer<QDialog> m_window;
    QTableView *m_table = nullptr;
    QStandardItemModel *m_model = nullptr;
    LMPrintOptionsCell *m_cell = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QVariantList m_options;
    bool m_isVisible = false;
};
