/*
 * Decides which element commands may run on a selection. bookViewValidateCommand picks the rule
 * for a command, and conditions that several commands share or that need more than a line sit in
 * small predicates above it. The rules read the selected element, the selected print definition
 * and the parent of either. Both pointers may be null, so a rule tests them before it looks
 * inside.
 */
#include "editors/BRDBookViewCommands.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"

#include <QFileInfo>

namespace {
bool bookCommandIsFrameOrLabel(const BRDElement &element)
{
    return element.type() == BRDElement::PictureType || element.type() == BRDElement::LabelType;
}

bool bookCommandIsPageOrSide(const BRDElement &element)
{
    return element.type() == BRDElement::PageType || element.type() == BRDElement::PrintType;
}

bool bookCommandMayAddElements(const BRDBookSelection &s)
{
    // The cast gives null when the parent is missing or is not a page; the fixed-layout test then
    // drops out and allowsChanging() alone decides for the side.
    const auto *page = s.printDef ? dynamic_cast<const BRDPageElement *>(s.printDef->parent()) : nullptr;
    return s.element && s.printDef && !(page && page->isFixedLayout()) && s.printDef->allowsChanging();
}

bool bookCommandMayArrange(const BRDBookSelection &s)
{
    return s.element && s.printDef && !bookCommandIsPageOrSide(*s.element) && s.element->allowsManipulation();
}

bool bookCommandMayRotate(const BRDBookSelection &s)
{
    return s.element && s.printDef && s.element->isRotatable() && s.element->allowsManipulation()
        && bookCommandIsFrameOrLabel(*s.element);
}

bool bookCommandMayClearBackground(const BRDBookSelection &s)
{
    if (!s.printDef)
        return false;
    const BRDPhotoElementPtr background = s.printDef->backgroundPhotoElement();
    // A missing photo and an empty one both count as no background. After that only the file name
    // is compared, so the white page is recognised in whatever folder it lies.
    if (!background || background->isEmpty())
        return false;
    LMLogDebug("bg to remove is %@", background->imagePath());
    // The plain white page is the absence of a background, nothing to remove.
    return QFileInfo(background->imagePath()).fileName() != QLatin1String("White.bmp");
}

bool bookCommandShowsPhoto(const BRDBookSelection &s)
{
    if (!s.element)
        return false;
    // A photo counts only if the selected element is its direct parent; one that hangs under some
    // other element leaves the command disabled.
    const BRDElementPtr photo = s.element->photoElement();
    return photo && photo->parent() == s.element.get();
}
} // namespace

bool bookViewValidateCommand(BRDBookCommand command, const BRDBookSelection &s)
{
    const bool both = s.element && s.printDef;
    switch (command) {
    case BRDBookCommand::FitFrameAroundImage: {
        // A cast of a null element gives null, so this rule needs no separate test. Unlike its
        // neighbours it does not ask for a print definition.
        const auto *frame = dynamic_cast<const BRDPictureElement *>(s.element.get());
        return frame && frame->allowsManipulation() && !frame->hasOptimalSize();
    }
    case BRDBookCommand::AddPhotoElement:
    case BRDBookCommand::AddTextElement:
        return bookCommandMayAddElements(s);
    case BRDBookCommand::ApplyNextLayout:
    case BRDBookCommand::ApplyPreviousLayout: {
        const auto *side = dynamic_cast<const BRDPrintElement *>(s.printDef.get());
        return both && s.printDef->allowsChanging() && s.useQuillet && side && side->hasNonEmptyChild();
    }
    case BRDBookCommand::BringToFront:
    case BRDBookCommand::SendToBack:
        return bookCommandMayArrange(s);
    case BRDBookCommand::Delete:
    case BRDBookCommand::DeleteElement:
        // bookCommandMayArrange must stay first: it proves both pointers non-null before they are
        // dereferenced.
        return bookCommandMayArrange(s) && s.element->allowsRemoving() && s.printDef->allowsManipulation();
    case BRDBookCommand::Rotate90DegreesClockwise:
    case BRDBookCommand::Rotate90DegreesCounterClockwise:
    case BRDBookCommand::RotateClockwise:
    case BRDBookCommand::RotateCounterClockwise:
        return bookCommandMayRotate(s);
    case BRDBookCommand::ClearContent:
        return both && !s.element->isEmpty() && bookCommandIsFrameOrLabel(*s.element);
    case BRDBookCommand::ClearEffects: {
        const auto *frame = dynamic_cast<const BRDPictureElement *>(s.element.get());
        return both && frame && !frame->isEmpty() && frame->countOfEffects() > 0;
    }
    case BRDBookCommand::ClearBackground:
        return bookCommandMayClearBackground(s);
    case BRDBookCommand::ShowPhotoInfo:
    case BRDBookCommand::ToggleInformation:
        return bookCommandShowsPhoto(s);
    case BRDBookCommand::Other:
        break;
    }
    // Reached by Other. As the switch has no default, a compiler that warns about unhandled
    // enumerators can name a newly added command.
    return true;
}
