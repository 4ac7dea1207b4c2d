/*
 * Gives the application's font at a rounded pixel size of at least 1.
 */
#include "chrome/LMChromeFont.h"

#include <QApplication>

QFont LMChromeFont::systemFont(qreal points, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(qMax(1, qRound(points)));
    font.setBold(bold);
    return font;
}
