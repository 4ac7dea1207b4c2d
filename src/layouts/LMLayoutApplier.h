#pragma once

#include <QList>
#include <QString>

#include <memory>

class BRBook;
class BRDElement;
class BRDPageElement;
class BRDPhotoElement;
class BRDPrintElement;

// The views whose selection applying a layout clears and sets: the editor's
// design view and, in the book editor, its page list. Defaults do nothing.
class LMLayoutApplierViews
{
public:
    virtual ~LMLayoutApplierViews() = default;
    virtual std::shared_ptr<BRDPrintElement> selectedPrintDef() const { return nullptr; }
    virtual void clearElementSelection() {}
    virtual void clearPrintDefSelection() {}
    virtual void clearPageListSelection() {}
    virtual void selectPrintDef(const std::shared_ptr<BRDElement> &) {}
    // Selects the side's first text or picture frame, or the side itself.
    virtual void selectElementInDef(const std::shared_ptr<BRDElement> &) {}
    virtual void selectInPageList(const std::shared_ptr<BRDElement> &) {}
    virtual void redraw() {}
};

// Puts page layouts, cover layouts and backgrounds onto the printed sides
// (print definitions) of a book, keeping the user's photos, including the
// change between single and double-sided layouts. Shared by the book editor's
// side panel and the product editor's styles drawer. Main thread only.
class LMLayoutApplier
{
public:
    enum Mode { SelectedPage = 0, FollowingPages = 1, AllPages = 2 };
    // Which side the book fits a single layout to.
    enum SideRule {
        LeftOrDoubleSided, // the book side panel: the left side or a double-sided one
        LeftOnly,          // the styles drawer: only the page's left side
    };

    // productIDPath names the product whose picture uses the dropped photos give back.
    LMLayoutApplier(BRBook *book, LMLayoutApplierViews *views, const QString &productIDPath);

    // The sides a mode reaches from the selected side S: S; S, the sides
    // after it on its page and those of every later page; every side below
    // the book except the cover's.
    static QList<std::shared_ptr<BRDPrintElement>> printDefsForMode(const std::shared_ptr<BRDPrintElement> &selected,
                                                                    int mode);
    // Whether the side or its page has a fixed layout.
    static bool isPrintDefFixed(const BRDElement &printDef);

    // Gives every target's background photo (made when missing) the picture.
    static void applyBackground(const QString &path, const QList<std::shared_ptr<BRDPrintElement>> &targets,
                                bool includeFixed);

    // The single-layout step: the book fits the layout to the side's page and
    // it replaces the side with the side's photos; false (nothing changed)
    // when the book refuses or a conversion fails. A missing side succeeds.
    bool applyLayout(const std::shared_ptr<BRDPrintElement> &layout,
                     const std::shared_ptr<BRDPrintElement> &printDef, SideRule rule = LeftOrDoubleSided);
    // A fresh copy of the layout on every target (fixed ones only with
    // includeFixed); answers what the selected side is afterwards: its
    // replacement, itself when refused, nothing when it was no target.
    std::shared_ptr<BRDElement> applyLayoutToPrintDefs(const std::shared_ptr<BRDPrintElement> &layout,
                                                       const QList<std::shared_ptr<BRDPrintElement>> &targets,
                                                       const std::shared_ptr<BRDPrintElement> &selected,
                                                       bool includeFixed, SideRule rule);
    // A double-sided layout over both sides of an inner page; the "Warning"
    // alert and false on a page with one side.
    bool applyDoubleSidedLayout(const std::shared_ptr<BRDPrintElement> &layout,
                                const std::shared_ptr<BRDPrintElement> &printDef);
    // A single layout and its copy as the two sides of a double-sided page.
    bool applySingleLayout(const std::shared_ptr<BRDPrintElement> &layout,
                           const std::shared_ptr<BRDPrintElement> &printDef);
    // A cover layout in place of the selected cover side; false when the
    // book refuses (the cover keeps its side) or nothing is selected.
    bool applyCoverLayout(const std::shared_ptr<BRDPrintElement> &layout,
                          const std::shared_ptr<BRDPrintElement> &selected);

private:
    // The layout takes the old side's place, photos (copied) and background.
    void replaceKeepingPhotos(BRDElement &page, const std::shared_ptr<BRDPrintElement> &old,
                              const std::shared_ptr<BRDPrintElement> &layout,
                              QList<std::shared_ptr<BRDPhotoElement>> photos) const;
    void giveBackUses(const QStringList &paths) const;

    BRBook *m_book;                // not owned
    LMLayoutApplierViews *m_views; // not owned; may be null
    QString m_productIDPath;
};
