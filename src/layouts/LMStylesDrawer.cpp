/*
 * Stacks a 20-pixel tab bar over a horizontally scrolling strip. The bar is bound to the same tabs
 * controller that the styles controller receives, so that object links the two. No layout manager
 * is used: each resize places the children by hand.
 */
#include "layouts/LMStylesDrawer.h"

#include <QScrollArea>

#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "layouts/LMImageList.h"
#include "layouts/LMStylesController.h"

namespace {
constexpr int kDrawerTabBarHeight = 20;
constexpr int kDrawerStripHeight = 110;
} // namespace

LMStylesDrawer::LMStylesDrawer(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new LMButtonsController(this))
    , m_tabBar(new LMButtonsView(this))
    , m_area(new QScrollArea(this))
    , m_strip(new LMImageList)
    , m_controller(nullptr)
{
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setWidget(m_strip);
    m_tabBar->setMain(true);
    m_tabBar->bind(QString::fromLatin1(LMButtonsView::ButtonsBinding), m_tabs, "arrangedObjects");
    m_tabBar->bind(QString::fromLatin1(LMButtonsView::SelectionIndexesBinding), m_tabs, "selectionIndexes");
    m_controller = new LMStylesController(m_tabs, m_strip, this);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(58, 61, 66));
    setPalette(colours);
}

// Left to QWidget, children go in creation order, so the scroll area would take the strip with it
// before the controller went.
LMStylesDrawer::~LMStylesDrawer()
{
    // The controller unloads before the strip it fills goes.
    delete m_controller;
    m_controller = nullptr;
}

QSize LMStylesDrawer::sizeHint() const
{
    return {600, kDrawerTabBarHeight + kDrawerStripHeight};
}

void LMStylesDrawer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_tabBar->setGeometry(0, 0, width(), kDrawerTabBarHeight);
    // A drawer 130 high leaves 110 for the area. The strip is resized only after the area has its
    // new geometry.
    m_area->setGeometry(0, kDrawerTabBarHeight, width(), height() - kDrawerTabBarHeight);
    m_strip->resize();
}
