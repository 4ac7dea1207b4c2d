#pragma once

#include <QLayout>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ImageDisplayInterface.h"
#include "app/ImageGridInterface.h"
#include "app/ProductDisplayInterface.h"

// Quiet screens for the application controller's tests: blank panes that
// answer the main window's questions with neutral values, so that a test
// sees what the controller does with a screen and nothing of the screen.
// Main thread only.
namespace standin {

// A blank pane the size of the smallest the main window lays out.
inline QWidget *makePane()
{
    auto *pane = new QWidget;
    pane->setMinimumSize(120, 80);
    return pane;
}

// A pane belongs to whichever view shows it; deleting it at the end of the
// run is the screen's job only while no view owns it.
inline void deleteUnowned(QWidget *view)
{
    if (view && !view->parent())
        delete view;
}

} // namespace standin

// The prints screen or the designed-product list and editor.
class StandinListDisplay : public ProductDisplayInterface
{
public:
    ~StandinListDisplay() override
    {
        standin::deleteUnowned(m_view);
        standin::deleteUnowned(m_editorView);
        standin::deleteUnowned(m_sidePanel);
    }

    QWidget *view() override { return pane(m_view); }
    bool isHidden() const override { return m_hidden; }
    void hide() override
    {
        m_hidden = true;
        if (m_view) {
            m_view->hide();
            m_view->setParent(nullptr);
        }
    }
    void showListView(const QString & = {}) override { m_hidden = false; }
    void setProductCategoryIdentifier(const QString &name) override { m_categories = QStringList{name}; }
    void addProductCategoryIdentifier(const QString &name) override { m_categories.append(name); }
    double determineNeededWidth() const override { return 320.0; }
    QWidget *detailView() override { return view(); }
    void setKeyViewForAfterLast(QWidget *) override {}
    void showDetailViewForCartItem(const QVariant &) override {}
    void addImagesWithAttributesToSelectedProduct(const QVariantList &) override {}

    BRProductPtr selectedRootProductInListView() const override { return {}; }
    int editModeForDesignerMode(int designerMode) const override { return designerMode; }
    int editModeForProduct(const BRProductPtr &, int designerMode) const override { return designerMode; }
    void saveProduct() override {}
    QWidget *editorView() override { return pane(m_editorView); }
    QWidget *editorSidePanelView() override { return pane(m_sidePanel); }

    QStringList categoryIdentifiers() const { return m_categories; }

private:
    static QWidget *pane(QPointer<QWidget> &slot)
    {
        if (!slot)
            slot = standin::makePane();
        return slot;
    }

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_editorView;
    QPointer<QWidget> m_sidePanel;
    QStringList m_categories;
    bool m_hidden = true;
};

class StandinImageGrid : public ImageGridInterface
{
public:
    ~StandinImageGrid() override { standin::deleteUnowned(m_view); }

    QWidget *view() override
    {
        if (!m_view)
            m_view = standin::makePane();
        return m_view;
    }
    void reloadData() override {}
    void setNeedsDisplay() override
    {
        if (m_view)
            m_view->update();
    }
    void setSliderRange(double, double, double current) override { m_zoom = current; }
    void setDrawsUseCount(bool) override {}
    void setDisplaysImageCaptions(bool) override {}
    void setBackgroundColorWhite(double) override {}
    void changeZoom(double value) override { m_zoom = value; }
    double zoomValue() const override { return m_zoom; }

private:
    QPointer<QWidget> m_view;
    double m_zoom = 30.0;
};

// The picture sources' list.
class StandinImageDisplay : public ImageDisplayInterface
{
public:
    ~StandinImageDisplay() override { standin::deleteUnowned(m_view); }

    void displayOutlineViewInView(QWidget *container) override
    {
        if (!container)
            return;
        QWidget *list = sourceListView();
        if (!container->layout()) {
            auto *layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        container->layout()->addWidget(list);
        list->show();
    }
    QWidget *sourceListView() override
    {
        if (!m_view)
            m_view = standin::makePane();
        return m_view;
    }
    void outlineViewSelectionDidChange() override {}
    bool selectedEvents() const override { return false; }
    void applyDisplayOptionsToImageView(ImageGridInterface *) override {}
    int numberOfCellsInImageView(ImageGridInterface *) const override { return 0; }
    int numberOfGroupsInImageView(ImageGridInterface *) const override { return 0; }

private:
    QPointer<QWidget> m_view;
};
