#pragma once

#include <QPointer>

#include "app/PlaceholderScreens.h"
#include "app/PrintsDisplayInterface.h"

#include <QPushButton>

// The prints screen until the real one takes its place: the placeholder pane
// with the camera button, whose shots it takes as the prints screen does and
// counts in its text. Main thread only.
class PlaceholderPrintsDisplay : public PrintsDisplayInterface
{
public:
    PlaceholderPrintsDisplay(const QString &title, const QString &text);
    ~PlaceholderPrintsDisplay() override;

    QWidget *view() override;
    bool isHidden() const override { return m_list.isHidden(); }
    void hide() override { m_list.hide(); }
    void showListView(const QString &sender = {}) override { m_list.showListView(sender); }
    void setProductCategoryIdentifier(const QString &name) override { m_list.setProductCategoryIdentifier(name); }
    void addProductCategoryIdentifier(const QString &name) override { m_list.addProductCategoryIdentifier(name); }
    double determineNeededWidth() const override { return m_list.determineNeededWidth(); }
    QWidget *detailView() override { return view(); }
    void setKeyViewForAfterLast(QWidget *view) override { m_list.setKeyViewForAfterLast(view); }
    void showDetailViewForCartItem(const QVariant &item) override { m_list.showDetailViewForCartItem(item); }
    void addImagesWithAttributesToSelectedProduct(const QVariantList &images) override;

    void showISightGrabber() override;
    void addCapturedImages(const QVariantList &records) override;

    // The camera button (mISightButton).
    QPushButton *cameraButton() const { return m_cameraButton; }
    // The image records handed to the selected print format so far.
    QVariantList addedImages() const { return m_addedImages; }

private:
    PlaceholderListDisplay m_list;
    QPointer<QPushButton> m_cameraButton;
    QVariantList m_addedImages;
};
