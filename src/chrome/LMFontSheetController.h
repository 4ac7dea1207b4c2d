#pragma once

#include <QFont>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

#include <QDialog>
class QTableWidget;
class BRBackgroundView;
class LMFontMappingCell;

// Asks, in a window-modal sheet, which of the edition's photo book fonts
// stands in for each font a photo book uses but the system lacks.
// Main thread only.
class LMFontSheetController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *MappingsColumn = "Mappings";
    static constexpr const char *NameKey = "name";
    static constexpr const char *FontKey = "NSFont";

    explicit LMFontSheetController(QObject *parent = nullptr);
    ~LMFontSheetController() override;

    // The photo book fonts: entries {"name": display name, "NSFont": QFont},
    // from the provider the application registers at start-up.
    static QVariantList availableFonts();
    static void setAvailableFontsProvider(std::function<QVariantList()> provider);

    // Shows the sheet on window and returns once OK or Cancel was pressed.
    void showReplacementSheet(QWidget *window, const QStringList &names);
    // Missing name -> substitute; nothing after Cancel.
    std::optional<QMap<QString, QFont>> replacedFonts() const;

    void okButtonClicked();
    void cancelButtonClicked();
    // The pop-up of cell chose another font.
    void changeSurrogate(LMFontMappingCell *cell);

    QDialog *window() const { return m_window; }
    QTableWidget *table() const { return m_table; }
    LMFontMappingCell *cellAtRow(int row) const;

private:
    void buildWindow(QWidget *parent);

    QPointer<QDialog> m_window;
    QTableWidget *m_table = nullptr;
    BRBackgroundView *m_backgroundView = nullptr;
    QMap<QString, QFont> m_mappings;
};
