#pragma once

#include <QWidget>

class LMButtonsController;
class LMButtonsView;
class LMImageList;
class LMStylesController;
class QScrollArea;

// The styles drawer as the product editor shows it: the tab bar over the
// strip in its scroll area, driven by its styles controller. Main thread only.
class LMStylesDrawer : public QWidget
{
    Q_OBJECT
public:
    explicit LMStylesDrawer(QWidget *parent = nullptr);
    ~LMStylesDrawer() override;

    LMStylesController *controller() const { return m_controller; }
    LMButtonsController *tabsController() const { return m_tabs; }
    LMButtonsView *tabBar() const { return m_tabBar; }
    LMImageList *strip() const { return m_strip; }
    QScrollArea *stripArea() const { return m_area; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    LMButtonsController *m_tabs;
    LMButtonsView *m_tabBar;
    QScrollArea *m_area;
    LMImageList *m_strip;
    LMStylesController *m_controller;
};
