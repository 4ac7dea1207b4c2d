#pragma once

class BRBookEditorSelectionView;
class QMenu;

// What a thumbnail strip asks of its owner, the book editor's side panel.
class BRLayoutsViewDelegate
{
public:
    virtual ~BRLayoutsViewDelegate() = default;
    // The menu for the strip's selected cell; null shows none. Not owned by the strip.
    virtual QMenu *layoutsViewWillDisplayContextMenu(BRBookEditorSelectionView *strip) = 0;
    // Double click, Return or space: the strip's selected cell is to be applied.
    virtual void layoutsViewChangedSelectionWithDoubleClick(BRBookEditorSelectionView *strip) = 0;
};
