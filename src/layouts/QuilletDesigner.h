#pragma once

#include "designer/BRDElement.h"
#include "layouts/QuilletController.h"

#include <QList>
#include <QPointF>
#include <QStringList>

#include <optional>

class BRDView;
class LMBookEditorHost;
class QKeyEvent;

// Lays a printed side of a photo book out automatically while pictures are
// dragged onto it: the side takes the stored layout that best fits its old
// and new pictures, space and the arrows step through the next-best ones,
// and the dragged picture follows the mouse from frame to frame. The book
// editor forwards its spread view's question before pictures are added.
// Main thread.
class QuilletDesigner
{
public:
    // The product editor's manager lays out alike, with these differences:
    // cover or single-sided chooser only, pictures and sides changed without
    // the use tracker, and a side outside a page logged.
    enum class Flavour { BookEditor, ProductEditor };

    explicit QuilletDesigner(LMBookEditorHost &host, Flavour flavour = Flavour::BookEditor);

    // +1 for space or the right arrow held, -1 for the left arrow, else 0.
    static int Zarn_checkKeysOfEvent(const QKeyEvent *event, const BRDView &view);
    // The pictures of the drag: the side's filled photos, then the dropped
    // ones; made once a drag. With replace, the side's own when it has any.
    QuilletPictureList Zarn_PhotoDefImagesWithView(const BRDView &view, const BRDElementPtr &printDefinition,
                                                   const QStringList &images, bool doingAReplace);
    // Moves the dragged picture into the photo under the mouse; the photo
    // that shows it afterwards.
    BRDPhotoElementPtr Zarn_switchElement(const BRDPhotoElementPtr &element, BRDView &view, QPointF mouse,
                                          const QList<BRDPhotoElementPtr> &photos, const BRDElementPtr &root);
    // NO only when the chosen layout cannot take the pictures.
    bool designViewShouldAddImages(BRDView &view, const QStringList &images, QPointF point,
                                   const BRDElementPtr &pastedTo,
                                   std::optional<QList<BRDPhotoElementPtr>> &photoElements);

    BRDPhotoElementPtr toMoveToMouse() const { return m_toMoveToMouse; }

private:
    // Fits the layout in place of the side; false (logged) when the book refuses it.
    bool placeLayout(BRDView &view, const BRDElementPtr &side, const BRDElementPtr &layout);
    void fillLayout(BRDView &view, const BRDElementPtr &side, const BRDElementPtr &layout,
                    const QuilletPictureList &pictures);

    QuilletController &controllerFor(const BRDElementPtr &side);
    void setImagePath(BRDView &view, const QString &path, BRDPhotoElement &photo) const;

    LMBookEditorHost &m_host;
    Flavour m_flavour;
    std::optional<QList<BRDPhotoElementPtr>> m_photoDefImagesOriginal;
    std::optional<QuilletPictureList> m_photoDefImages;
    BRDPhotoElementPtr m_toMoveToMouse;
};
