/*
 * Declares a painted pane and three screens built on it, which stand behind the same interfaces
 * the main window uses for its lists, image grid and source list. The screens keep the little
 * state the window reads back, such as hidden flag, categories, selected product and zoom, and
 * ignore most other requests. Panes are created by the view getters, so a getter call can build a
 * widget.
 */
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "app/ImageDisplayInterface.h"
#include "app/ImageGridInterface.h"
#include "app/ProductDisplayInterface.h"

class QLabel;

// The screens the main window shows until the image browser, the product
// lists, the cart panel and the editors take their places: each a quiet pane
// that says what will be there, answering the main window's questions with
// neutral values. Main thread only.
class PlaceholderPane : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPane(const QString &title, const QString &text, QWidget *parent = nullptr);
    // Stores the text and schedules a repaint; the drawing happens later in paintEvent().
    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_text;
};

// The prints screen or the designed-product list and editor.
class PlaceholderListDisplay : public ProductDisplayInterface
{
public:
    PlaceholderListDisplay(const QString &title, const QString &text);
    ~PlaceholderListDisplay() override;

    QWidget *view() override;
    bool isHidden() const override { return m_hidden; }
    void hide() override;
    void showListView(const QString &sender = {}) override;
    void setProductCategoryIdentifier(const QString &name) override;
    void addProductCategoryIdentifier(const QString &name) override;
    double determineNeededWidth() const override { return 320.0; }
    // List and detail share one pane, so switching between them changes nothing on screen.
    QWidget *detailView() override { return view(); }
    void setKeyViewForAfterLast(QWidget *) override {}
    void showDetailViewForCartItem(const QVariant &) override {}
    // The records are dropped here; PlaceholderPrintsDisplay keeps its own list of them before it
    // calls this.
    void addImagesWithAttributesToSelectedProduct(const QVariantList &) override {}

    BRProductPtr selectedRootProductInListView() const override { return m_selectedProduct; }
    void setSelectedRootProduct(const BRProductPtr &product) { m_selectedProduct = product; }
    // Both edit mode questions return the mode they were given: 3 stays 3, whatever the product.
    int editModeForDesignerMode(int designerMode) const override { return designerMode; }
    int editModeForProduct(const BRProductPtr &, int designerMode) const override { return designerMode; }
    void saveProduct() override {}
    QWidget *editorView() override;
    QWidget *editorSidePanelView() override;

    QStringList categoryIdentifiers() const { return m_categories; }

protected:
    // Must run after each change to m_categories, or an existing pane goes on showing the old
    // titles.
    void updateText();

    QString m_title;
    QString m_text;
    // The three QPointers turn null when a parent deletes its pane, which keeps the getters and
    // the destructor from touching a dead widget.
    QPointer<PlaceholderPane> m_view;
    QPointer<PlaceholderPane> m_editorView;
    QPointer<PlaceholderPane> m_sidePanel;
    QStringList m_categories;
    // Stays as default-constructed until setSelectedRootProduct() is called.
    BRProductPtr m_selectedProduct;
    // Starts as hidden; showListView() clears it and hide() sets it again.
    bool m_hidden = true;
};

// An image grid without images: it remembers the zoom and has no data to reload.
class PlaceholderImageGrid : public ImageGridInterface
{
public:
    PlaceholderImageGrid(const QString &title, const QString &text);
    ~PlaceholderImageGrid() override;

    QWidget *view() override;
    void reloadData() override {}
    void setNeedsDisplay() override;
    // The limits are ignored and only the current value is kept, so zoomValue() can answer with
    // it.
    void setSliderRange(double, double, double current) override { m_zoom = current; }
    void setDrawsUseCount(bool) override {}
    void setDisplaysImageCaptions(bool) override {}
    void setBackgroundColorWhite(double) override {}
    // The value is stored as it comes, without clamping to a range.
    void changeZoom(double value) override { m_zoom = value; }
    double zoomValue() const override { return m_zoom; }

private:
    QString m_title, m_text;
    QPointer<PlaceholderPane> m_view;
    double m_zoom = 30.0;
};

// A source list without sources, whose selection and counts are constant.
class PlaceholderImageDisplay : public ImageDisplayInterface
{
public:
    PlaceholderImageDisplay();
    ~PlaceholderImageDisplay() override;

    void displayOutlineViewInView(QWidget *container) override;
    QWidget *sourceListView() override;
    void outlineViewSelectionDidChange() override {}
    bool selectedEvents() const override { return false; }
    void applyDisplayOptionsToImageView(ImageGridInterface *) override {}
    // Zero cells and zero groups tell a grid that asks that there is nothing to lay out.
    int numberOfCellsInImageView(ImageGridInterface *) const override { return 0; }
    int numberOfGroupsInImageView(ImageGridInterface *) const override { return 0; }

private:
    QPointer<PlaceholderPane> m_view;
};
