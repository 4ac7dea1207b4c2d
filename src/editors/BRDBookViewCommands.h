#pragma once

#include "designer/BRDElement.h"

#include <QString>

// The element commands of the book views, sent by the context menu and the
// book editor's menus.
enum class BRDBookCommand {
    FitFrameAroundImage,
    AddPhotoElement,
    AddTextElement,
    ApplyNextLayout,
    ApplyPreviousLayout,
    BringToFront,
    SendToBack,
    Delete,
    DeleteElement,
    Rotate90DegreesClockwise,
    Rotate90DegreesCounterClockwise,
    RotateClockwise,
    RotateCounterClockwise,
    ClearContent,
    ClearEffects,
    ClearBackground,
    ShowPhotoInfo,
    ToggleInformation,
    // Any command the book views do not rule on.
    Other,
};

// What the enabling rules read: the selected element, the selected print
// definition and whether the view lays pages out automatically.
struct BRDBookSelection
{
    BRDElementPtr element;
    BRDElementPtr printDef;
    bool useQuillet = false;
};

// Whether a command may run on the selection; commands not ruled on are enabled.
bool bookViewValidateCommand(BRDBookCommand command, const BRDBookSelection &selection);
