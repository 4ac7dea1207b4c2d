#pragma once

#include <QVariant>
#include <QVariantMap>

#include "designview/BRDView.h"
#include "layouts/LMStylesDesignView.h"

class BRDPrintElement;

// The second product editor's design view: it shows the page the editor's
// page list selects (bound through "design"), marks one printed side of it
// as selected for the styles drawer and frames the page and that side.
// Main thread only.
class LMProductDesignView : public BRDView, public LMStylesDesignView
{
    Q_OBJECT
    Q_PROPERTY(QVariant design READ designValue WRITE setDesignValue NOTIFY designChanged)
public:
    // Posted after every drawing pass, with the view as object.
    static inline const QString DesignChangedNotification = QStringLiteral("LMProductDesignViewDesignChanged");

    explicit LMProductDesignView(QWidget *parent = nullptr);

    // The page entry shown ("pageDef", "pageNumber"); empty when none.
    QVariantMap design() const { return m_design; }
    // The page list's selected entries: the first is shown, an empty or
    // foreign value shows nothing.
    void setDesign(const QVariantList &selection);

    bool selectElement(const BRDElementPtr &element) override;
    // A printed side, or null to select none; other elements are ignored.
    void selectPrintDef(const BRDElementPtr &printDef) override;
    void selectFirstPrintDef();
    std::shared_ptr<BRDPrintElement> selectedPrintDef() const override;
    std::shared_ptr<BRDPrintElement> opposingPrintDef() const;
    void selectElementInDef(const BRDElementPtr &printDef) override;
    QRectF pageDefRect() const;
    BRDView *designView() override { return this; }

    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;

signals:
    void designChanged();

private:
    QVariant designValue() const { return m_design.isEmpty() ? QVariant() : QVariant(m_design); }
    void setDesignValue(const QVariant &value) { setDesign(value.toList()); }

    QVariantMap m_design;
    std::weak_ptr<BRDPrintElement> m_selectedPrintDef; // lives in the page shown
};
