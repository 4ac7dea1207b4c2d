#pragma once

#include <QDialog>

class LMAutoFillController;
class QButtonGroup;
class QCheckBox;

// The auto fill's option sheet, bound to the controller's content: with
// automatic layout the pictures per page and the replace option, without it
// the replace option alone. Window-modal on the editor's window.
class LMAutoFillSheet : public QDialog
{
    Q_OBJECT
public:
    LMAutoFillSheet(LMAutoFillController &controller, bool quillet, QWidget *parent = nullptr);

    QButtonGroup *styleButtons() const { return m_styles; }
    QCheckBox *replaceBox() const { return m_replace; }

    // Shows the sheet and, on OK, writes the choices back; the controller's sheet runner.
    static bool runForController(LMAutoFillController &controller, bool quillet, QWidget *parent);

private:
    void writeBack();

    LMAutoFillController &m_controller;
    QButtonGroup *m_styles = nullptr;
    QCheckBox *m_replace = nullptr;
};
