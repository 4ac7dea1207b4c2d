/*
 * Shows one page entry and keeps one of its printed sides marked as selected. setDesign swaps the
 * root element and then marks the first printed side among the root's direct children; a later
 * selectElement moves the mark to the side that holds the element. selectPrintDef keeps the two
 * halves of the mark in step: the weak pointer here and the selected flag on the side itself. Each
 * drawing pass paints the page, frames it and the marked side, then posts
 * DesignChangedNotification.
 */
#include "editors/LMProductDesignView.h"

#include <QPainter>

#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "model/product/LMPageModel.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"

LMProductDesignView::LMProductDesignView(QWidget *parent) : BRDView(parent)
{
    setObjectName(QStringLiteral("productDesignView"));
}

void LMProductDesignView::setDesign(const QVariantList &selection)
{
    const QVariantMap entry = selection.isEmpty() ? QVariantMap() : selection.first().toMap();
    // Setting the same entry again keeps the side selected so far. An empty entry still goes
    // through while a root element is set, so that the view gets cleared.
    if (entry == m_design && (!entry.isEmpty() || !rootElement()))
        return;
    // Comes before the entry and root change: the old side is held weakly, so its selected flag
    // can only be taken back while its page is alive.
    selectPrintDef(nullptr);
    m_design = entry;
    setRootElement(entry.value(LMPageModel::PageDefKey).value<BRDElementPtr>());
    selectFirstPrintDef();
    setNeedsDisplay();
    emit designChanged();
}

void LMProductDesignView::selectPrintDef(const BRDElementPtr &printDef)
{
    if (printDef && printDef->type() != BRDElement::PrintType)
        return;
    if (const std::shared_ptr<BRDPrintElement> old = m_selectedPrintDef.lock())
        old->setSelected(false);
    const auto side = std::dynamic_pointer_cast<BRDPrintElement>(printDef);
    m_selectedPrintDef = side;
    if (side)
        side->setSelected(true);
}

void LMProductDesignView::selectFirstPrintDef()
{
    BRDElementPtr first;
    if (const BRDElementPtr root = rootElement()) {
        for (const BRDElementPtr &child : root->children())
            if (child->type() == BRDElement::PrintType) {
                first = child;
                break;
            }
    }
    LMLogError("Selected def: %@", first ? QStringLiteral("side") : QStringLiteral("none"));
    if (first)
        selectPrintDef(first);
}

std::shared_ptr<BRDPrintElement> LMProductDesignView::selectedPrintDef() const
{
    return m_selectedPrintDef.lock();
}

bool LMProductDesignView::selectElement(const BRDElementPtr &element)
{
    // The side nearest the root wins: it is selected last.
    QList<BRDElement *> chain;
    for (BRDElement *node = element.get(); node; node = node->parent())
        chain.append(node);
    for (BRDElement *node : std::as_const(chain))
        if (node->type() == BRDElement::PrintType)
            selectPrintDef(node->shared_from_this());
    return BRDView::selectElement(element);
}

std::shared_ptr<BRDPrintElement> LMProductDesignView::opposingPrintDef() const
{
    const std::shared_ptr<BRDPrintElement> selected = selectedPrintDef();
    BRDElement *parent = selected ? selected->parent() : nullptr;
    if (!parent)
        return nullptr;
    // With sides A and B under one parent and A selected this gives B; a side that stands alone
    // has no opposite.
    for (const BRDElementPtr &sibling : parent->children())
        if (sibling != selected && sibling->type() == BRDElement::PrintType)
            return std::dynamic_pointer_cast<BRDPrintElement>(sibling);
    return nullptr;
}

void LMProductDesignView::selectElementInDef(const BRDElementPtr &printDef)
{
    if (!printDef)
        return;
    for (const BRDElementPtr &child : printDef->children())
        if (child->type() == BRDElement::LabelType || child->type() == BRDElement::PictureType) {
            // Goes through this class's selectElement, so the side around the child is marked too.
            selectElement(child);
            return;
        }
}

QRectF LMProductDesignView::pageDefRect() const
{
    return renderer() ? renderer()->pageDefRect() : QRectF();
}

void LMProductDesignView::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    painter.fillRect(dirtyRect, backgroundColor());
    BRDView::drawRect(painter, dirtyRect);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1.0));
    const QRectF page = pageDefRect();
    // Half a unit inwards keeps the 1.0 wide pen inside the edge: a page from 0 to 100 is stroked
    // at 0.5 and 99.5.
    if (!page.isEmpty())
        painter.drawRect(page.adjusted(0.5, 0.5, -0.5, -0.5));
    if (const std::shared_ptr<BRDPrintElement> side = selectedPrintDef()) {
        painter.setPen(QPen(QColor(255, 127, 0), 1.0));
        painter.drawRect(side->drawingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
    NotificationCenter::defaultCenter()->post(DesignChangedNotification, this);
}
