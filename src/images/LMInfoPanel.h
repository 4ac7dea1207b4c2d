#pragma once

#include <QPoint>
#include <QSize>

class LMInfoDataSource;

// What a view needs of the shared photo information panel. The panel lives
// in a higher layer and registers itself at start-up; until then, and after
// it unregisters, every call does nothing. Main thread only.
class LMInfoPanel
{
public:
    virtual ~LMInfoPanel() = default;

    virtual bool isVisible() const = 0;
    virtual QSize windowSize() const = 0;
    // Places the window's top left corner, in global coordinates.
    virtual void moveWindowTo(const QPoint &topLeft) = 0;
    // Shows the first selected object of the sender that has info; no data
    // source (null) shows the panel with empty values.
    virtual void showWindowForSender(LMInfoDataSource *sender) = 0;
    virtual void orderOut() = 0;

    // A window's top left corner moved so that the window's right side and
    // its top stay inside the primary screen's available area.
    static QPoint keptOnScreen(QPoint topLeft, QSize size);

    // The registered panel, or null.
    static LMInfoPanel *sharedPanel();
    // Null unregisters; the panel stays the caller's.
    static void registerPanel(LMInfoPanel *panel);
};
