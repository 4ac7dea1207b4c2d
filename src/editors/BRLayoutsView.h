#pragma once

#include "editors/BRBookEditorSelectionView.h"

// A strip of layouts, cover layouts or backgrounds: the selection view as it is.
class BRLayoutsView : public BRBookEditorSelectionView
{
    Q_OBJECT
public:
    using BRBookEditorSelectionView::BRBookEditorSelectionView;
};
