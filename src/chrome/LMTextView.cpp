/*
 * Switches the text cursor off by giving it zero width, on with one pixel.
 */
#include "chrome/LMTextView.h"

LMTextView::LMTextView(QWidget *parent)
    : QTextEdit(parent)
{
    setCursorWidth(0);
}

void LMTextView::setShouldDrawInsertionPoint(bool draw)
{
    m_shouldDrawInsertionPoint = draw;
    setCursorWidth(draw ? 1 : 0);
    viewport()->update();
}
