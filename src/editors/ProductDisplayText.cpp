// The product editor's text sheet: a double-clicked label's text in a
// window-modal sheet, limited to the label's length.
#include "editors/ProductDisplay.h"

#include <QDialog>

#include "chrome/LMLimitingTextField.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDView.h"
#include "platform/NotificationCenter.h"

namespace {
std::shared_ptr<BRDTextElement> asLabel(const BRDElementPtr &element)
{
    return element && element->type() == BRDElement::LabelType ? std::dynamic_pointer_cast<BRDTextElement>(element)
                                                                 : nullptr;
}
} // namespace

void ProductDisplay::doubleClickedElement(BRDView &, const BRDElementPtr &element)
{
    const std::shared_ptr<BRDTextElement> label = asLabel(element);
    if (!label)
        return;
    m_editedTextElement = element;
    m_textInputField->setMaxLength(label->maxLength());
    m_textInputField->setText(label->contents());
    m_textInputField->setReadOnly(!textShouldBeginEditing());
    m_textInputField->selectAll();
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorOpenedNotification, m_designView.data());
    if (QWidget *window = m_designView->window(); window && window != m_textPanel->parentWidget())
        m_textPanel->setParent(window, m_textPanel->windowFlags());
    m_textPanel->open();
    m_textInputField->setFocus();
}

bool ProductDisplay::textShouldBeginEditing() const
{
    // A label without a limit (-1) takes any text, and one at its limit may
    // still be shortened; only a limit of 0 keeps the text as it is.
    const std::shared_ptr<BRDTextElement> label = asLabel(m_editedTextElement);
    return label && label->maxLength() != 0;
}

void ProductDisplay::textInputOK()
{
    if (const std::shared_ptr<BRDTextElement> label = asLabel(m_editedTextElement);
        label && textShouldBeginEditing() && label->contents() != m_textInputField->text()) {
        label->setContents(m_textInputField->text());
        label->setEdited(true);
    }
    textInputCanceled();
    if (isCalendar())
        m_pageController->update();
}

void ProductDisplay::textInputCanceled()
{
    m_editedTextElement = nullptr;
    if (m_textPanel->isVisible())
        m_textPanel->hide();
    NotificationCenter::defaultCenter()->post(BRDView::TextEditorClosedNotification, m_designView.data());
    m_designView->setNeedsDisplay();
}
