#pragma once

#include "editors/BRDBookViewCommands.h"
#include "editors/BRDBookViewCommon.h"
#include "editors/BRDBookViewDelegate.h"

#include <QHash>

class LMSpinner;
class QAction;
class QContextMenuEvent;
class QMenu;

// The spread editor: one page of a book (the cover, an inner page or a
// spread) to edit, with the printed side the user works on framed, the
// inside of the cover board drawn around inner pages, and a context menu of
// element commands. Reports to the book editor. Main thread.
class BRDBookView : public BRDBookViewCommon
{
    Q_OBJECT
public:
    explicit BRDBookView(QWidget *parent = nullptr);
    ~BRDBookView() override;

    // Sets the design view's delegate too. Not owned.
    void setBookDelegate(BRDBookViewDelegate *delegate);
    BRDBookViewDelegate *bookDelegate() const { return m_bookDelegate; }

    // ---- Overrides
    void setBook(const BRBookPtr &book) override;
    void setRootElement(const BRDElementPtr &root) override;
    bool selectElement(const BRDElementPtr &element) override;
    void mouseUp(QMouseEvent *event) override;
    void cutSelection();
    void deleteSelection() override;
    QColor backgroundColor() const override;
    void setBackgroundColor(const QColor &colour) override { m_overriddenBackgroundColor = colour; }
    QString viewType() const override { return QStringLiteral("BookEditor"); }
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;

    // The element under a view point is selected with its side and the menu
    // answered, its actions enabled for it; over nothing, no menu.
    QMenu *menuForEvent(QPointF point, QPointF windowPoint);
    QMenu *contextMenu() const { return m_contextMenu; }
    QAction *actionForCommand(BRDBookCommand command) const { return m_actions.value(command); }

    // ---- Selected print definition
    BRDElementPtr selectedPrintDef() const { return m_selectedPrintDef; }
    // Null or a print definition; anything else is ignored.
    void selectPrintDef(const BRDElementPtr &element);
    void selectFirstPrintDef();
    void selectElementInDef(const BRDElementPtr &element);
    BRDElementPtr opposingPrintDef() const;
    QRectF pageDefRect() const;

    // ---- Loading indicator
    void startLoadingAnimation();
    void stopLoadingAnimation();
    LMSpinner *spinner() const { return m_spinner; }

    // Tells the book and the page list that the element changed.
    void setModifiedElement(const BRDElementPtr &element);

    // ---- Element commands. repeatedKey: sent by a held key.
    BRDBookSelection bookSelection() const;
    bool validateCommand(BRDBookCommand command) const;
    void performCommand(BRDBookCommand command, bool repeatedKey = false);
    // Where the last context menu opened, in window coordinates.
    QPointF mouseDownPoint() const { return m_mDownPoint; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyDown(QKeyEvent *event) override;

private:
    void buildContextMenu();
    void addElementFromMenu(const QString &className, QSizeF size);
    void rotateSelection(double degrees);
    void moveSelection(bool toFront);
    void clearSelectionContent();

    BRDBookViewDelegate *m_bookDelegate = nullptr;
    QMenu *m_contextMenu = nullptr;
    QHash<BRDBookCommand, QAction *> m_actions;
    BRDElementPtr m_selectedPrintDef;
    LMSpinner *m_spinner = nullptr;
    QPointF m_mDownPoint{-1.0e6, -1.0e6};
    QColor m_overriddenBackgroundColor;
    // While the design view draws the page the fill is already done.
    bool m_drawingPage = false;
};
