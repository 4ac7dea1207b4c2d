/*
 * Shows a modal dialog whose widgets are filled from the controller's content map and written back
 * to that same map on OK. runForController ties it together: the constructor reads the map, exec
 * blocks until the user decides, and the accepted handler runs writeBack before it closes the
 * dialog. On any other ending the map is left as it was and the controller is told to cancel.
 */
#include "layouts/LMAutoFillSheet.h"

#include "helpers/LMLocalizedString.h"
#include "layouts/LMAutoFillController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

LMAutoFillSheet::LMAutoFillSheet(LMAutoFillController &controller, bool quillet, QWidget *parent)
    : QDialog(parent), m_controller(controller)
{
    setWindowTitle(LMLocalizedString(QStringLiteral("autoFillSheetTitle")));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    auto *message = new QLabel(LMLocalizedString(QStringLiteral("autoFillSheetMessage")), this);
    message->setWordWrap(true);
    layout->addWidget(message);
    const QVariantMap &content = controller.content();
    if (quillet) {
        layout->addWidget(new QLabel(LMLocalizedString(QStringLiteral("autoFillStyleLabel")), this));
        m_styles = new QButtonGroup(this);
        const QString keys[] = {QStringLiteral("autoFillStyleFew"), QStringLiteral("autoFillStyleSome"),
                                QStringLiteral("autoFillStyleMany")};
        for (int style = 0; style < 3; ++style) {
            auto *button = new QRadioButton(LMLocalizedString(keys[style]), this);
            m_styles->addButton(button, style);
            layout->addWidget(button);
        }
        // A missing key reads as 0 and a stored 7 becomes 2, so the id matches one of the three
        // buttons and button() does not return null.
        const int style = std::clamp(content.value(LMAutoFillController::SelectedStyleKey).toInt(), 0, 2);
        m_styles->button(style)->setChecked(true);
    }
    m_replace = new QCheckBox(LMLocalizedString(QStringLiteral("autoFillReplaceExisting")), this);
    // With no stored choice the box starts ticked.
    m_replace->setChecked(content.value(LMAutoFillController::ReplaceOptionKey, true).toBool());
    layout->addWidget(m_replace);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(LMLocalizedString(QStringLiteral("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(LMLocalizedString(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Must come before accept(), so that the content is up to date when exec() returns.
        writeBack();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void LMAutoFillSheet::writeBack()
{
    QVariantMap &content = m_controller.content();
    // Without the style buttons m_styles stays null and a style stored earlier is kept. With them
    // one button is checked from the start, so the id is 0 to 2.
    if (m_styles)
        content.insert(LMAutoFillController::SelectedStyleKey, m_styles->checkedId());
    content.insert(LMAutoFillController::ReplaceOptionKey, m_replace->isChecked());
}

bool LMAutoFillSheet::runForController(LMAutoFillController &controller, bool quillet, QWidget *parent)
{
    LMAutoFillSheet sheet(controller, quillet, parent);
    const bool accepted = sheet.exec() == QDialog::Accepted;
    // Escape and closing the window also end up here, since both reject a QDialog.
    if (!accepted)
        controller.cancelAutoFillPanel();
    return accepted;
}
