#pragma once

#include "designer/BRDCutAreaElement.h"
#include "designer/BRDElement.h"

#include <QSizeF>

class BRDPrintElement;
using BRDPrintElementPtr = std::shared_ptr<BRDPrintElement>;

// A printed side (print_def) of a page: 1 left, 2 right, 4 double-sided,
// kept in the attribute "tag". Besides its content it carries the operations
// that move a layout onto a side of another size through the cut areas, and
// the backup of its design taken before the automatic page layout takes it
// over. Main thread.
class BRDPrintElement : public BRDElement
{
public:
    enum PagePosition { LeftSide = 1, RightSide = 2, DoubleSided = 4 };
    // How scaleToSize changes the size of the content.
    enum ScalingMode { KeepSize = 1, ScaleByAxes = 2, ScaleUniformly = 3 };

    static BRDPrintElementPtr create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDPrintElement"); }

    // 1, 2 or 4 from "tag"; 0 for any other value or none.
    qint32 pagePosition() const;
    void setPagePosition(qint32 position); // writes the attribute only on a change
    bool isDoubleSided() const;
    // Elements inside a side with a fixed layout may not be moved, resized or removed.
    bool isFixedLayout() const { return hasFixedLayout(*this); }
    bool isNettoLayout() const;

    // The fixed-layout rule for any element of code 2, whatever its class.
    static bool hasFixedLayout(const BRDElement &element);

    // Cut areas. cutAreaHolder is the element holding the other product's cut areas.
    // A new side of this size with copies of the frames and labels near any cut line.
    BRDPrintElementPtr extractCutAreasOverlappingElements(const BRDElement &cutAreaHolder) const;
    // A new side of the cut region's size with copies of the frames and labels
    // wholly inside it; nothing when the holder has no such cut area.
    BRDPrintElementPtr extractInnerRect(int cutType, const BRDElement &cutAreaHolder) const;
    bool elementOverlapsCutArea(const BRDElement &element, const BRDCutAreaElement *cutArea,
                                const BRDCutAreaElement *spineCutArea) const;
    // Moves the other side's children over, in order.
    void mergeWithPrintElement(const BRDPrintElementPtr &other);

    // Resizing, sizes in millimetres.
    void scaleToSize(QSizeF size, bool moveElements, int scalingMode, bool keepCenterDistance);
    // Takes the size and moves the content by the rectangle's left and top.
    void resizeToBruttoSize(QSizeF size, const LMCutRect &neededRect);
    // Fits the target (a copy of this layout) to the trimmed area of the
    // destination's cut area on the old side.
    void bruttoResizeTargetPrintElement(const BRDPrintElementPtr &target, const BRDPrintElement &oldPrintElement,
                                        int cutType, const BRDElement &destElement) const;

    // The design before the automatic page layout took the side over; a copy
    // made ahead of it (BRBook::prepareQuilletBackups) stands for the one it makes.
    void backupDesignBeforeZarnPage(BRDPrintElementPtr madeAhead = nullptr);
    bool hasBackupedDesignBeforeZarnPage() const { return m_designBeforeZarnPage != nullptr; }
    void restoreDesignBeforeZarnPage();

    bool hasNonEmptyChild() const;
    // A printed side is always written, whatever it holds.
    bool isEmpty() const override { return false; }
    QString descriptionWithLevel(int level) const override;

protected:
    BRDPrintElement();

private:
    // Frames, then labels, then cut areas below the side, each in tree order.
    BRDElementList scalableElements() const;
    BRDElementList framesAndLabels() const;

    BRDPrintElementPtr m_designBeforeZarnPage;
};
