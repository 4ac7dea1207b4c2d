#pragma once

#include <QList>

#include <memory>

class BRDElement;
class BRDPrintElement;

// Which printed sides a layout or background reaches, and which picture
// frames an effect reaches, for each apply mode of the side panel. Pure: no
// view, only the design tree. Main thread (the tree is the editor's).
namespace BRApplyTargets {

using ElementPtr = std::shared_ptr<BRDElement>;
using PrintPtr = std::shared_ptr<BRDPrintElement>;

enum LayoutMode { SelectedPage = 0, FollowingPages = 1, AllPages = 2 };
enum EffectMode { EveryImageOnPage = 0, SelectedAndFollowing = 1, EveryImageInBook = 3, SelectedImage = 4 };

// The sides of a layout mode from the selected side: it alone; it, the sides
// after it on its page and those of every later page; every side below the
// book except the cover's.
QList<PrintPtr> printDefsForMode(const PrintPtr &selected, int mode);

// The frames of an effect mode from the selected side and element; an
// unknown mode or a missing selection reaches none.
QList<ElementPtr> framesForEffectMode(const ElementPtr &selectedPrintDef, const ElementPtr &selectedElement, int mode);

// Reading order of two frames by their centres in millimetres: within 30 mm
// vertically the left one first, else the upper one; false for frames at
// one place, so that they keep their order in the list.
bool readsBefore(const BRDElement &first, const BRDElement &second);
// Sorts in reading order. The order above is not transitive, which a
// library sort may not be given; this stable insertion sort tolerates it.
void sortInReadingOrder(QList<ElementPtr> &frames);

} // namespace BRApplyTargets
