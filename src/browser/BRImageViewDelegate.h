#pragma once

class BRImageView;

// What a grid tells the one who acts on its pictures. Every operation is
// optional: the defaults do nothing. Main thread only.
class BRImageViewDelegate
{
public:
    virtual ~BRImageViewDelegate() = default;

    // A double click on a picture, or Return or space with a selection
    // (index 0): the receiver acts on the selection.
    virtual void imageViewDoubleClickedIndex(BRImageView *, int) {}
    // Once per user action that changed the selection.
    virtual void imageViewChangedSelection(BRImageView *) {}
};
