#pragma once

#include <optional>

#include <QString>

class Error;
class QWidget;

// What the second product editor asks of the main window: its panes, the
// way back to the photo book list and the save panel for a new book. The
// application controller serves it. Main thread only.
class LMProductEditorHost
{
public:
    virtual ~LMProductEditorHost() = default;
    virtual QWidget *mainWindowWidget() const = 0;
    virtual QWidget *mainCenterView() const = 0;
    virtual QWidget *mainRightView() const = 0;
    // Leaves the editor for the photo book list; false when it stays.
    virtual bool revertPhotoBookDesignerViews() = 0;
    // The package path the customer chose for a book without one; none when cancelled.
    virtual std::optional<QString> runProductBookSavePanel() = 0;
    virtual void presentBookError(const Error &error) = 0;
};
