#pragma once

#include "designer/BRDElement.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QMap>

#include <memory>

class BRDTextElement;
class BRDView;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTextEdit;

// The photo book's text sheet: a window-modal dialog over the book window
// that edits one label's text, font, size, style, colour and alignment, and
// marks the characters the chosen font cannot print, refusing OK while there
// are any. Make one per book editor and keep it: the replacements the user
// chose for missing fonts stay with it for the editor's lifetime.
//
// Entry point: openForElement() with the double-clicked element. It posts
// "LMTextEditorOpenedNotification" and shows the sheet; OK writes the text
// back in one go, and either button closes it, posts
// "LMTextEditorClosedNotification", redraws the design view and emits
// sheetClosed(). Main thread.
class LMBookTextSheet : public QDialog
{
    Q_OBJECT
public:
    // window: the book window the sheet stays over. designView: redrawn on closing; may be null.
    explicit LMBookTextSheet(QWidget *window, BRDView *designView = nullptr);
    ~LMBookTextSheet() override;

    // Opens the sheet for a label; false (nothing shown) for any other
    // element, and for a label whose font is missing and gets no replacement.
    bool openForElement(const BRDElementPtr &element);

    // ---- The sheet's operations, in the order the controls send them
    void BR_insertFontSizes();
    QFont currentSelectedFont();
    void configStyleButtonsForFont(const QFont &font);
    void textStyleChanged(QAbstractButton *sender);
    void textFontChanged(QObject *sender);
    void textAlignmentChanged(int segment);
    void textColorChanged(const QColor &color);
    void textStorageDidProcessEditing();
    void textInputOK();
    void textInputCancel();

    // ---- Its parts, for the editor and for tests
    QTextEdit *textInput() const { return m_textInput; }
    QComboBox *fontNamePopup() const { return m_fontName; }
    QComboBox *fontSizeBox() const { return m_fontSize; }
    QAbstractButton *boldButton() const { return m_boldButton; }
    QAbstractButton *italicButton() const { return m_italicButton; }
    QAbstractButton *underlineButton() const { return m_underlineButton; }
    QButtonGroup *alignmentButtons() const { return m_alignment; }
    QPushButton *colorButton() const { return m_colorButton; }
    QColor color() const { return m_color; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *okayButton() const;
    QPushButton *cancelButton() const;
    // Missing font name -> the font the user chose for it.
    const QMap<QString, QFont> &fontsToReplace() const { return m_fontsToReplace; }
    std::shared_ptr<BRDTextElement> editedElement() const { return m_element; }

signals:
    void sheetClosed();

protected:
    void reject() override;
    void changeEvent(QEvent *event) override;

private:
    void buildControls();
    void retranslate();
    void fillFontPopup();
    bool resolveFont(BRDTextElement &text);
    void showElement(BRDTextElement &text);
    void chooseColor();
    void setColorButtonColor(const QColor &color);
    void limitLength(int position, int added);

    BRDView *m_designView = nullptr;
    std::shared_ptr<BRDTextElement> m_element;
    QMap<QString, QFont> m_fontsToReplace;
    QColor m_color = Qt::black;
    bool m_processing = false;

    QTextEdit *m_textInput = nullptr;
    QComboBox *m_fontName = nullptr;
    QComboBox *m_fontSize = nullptr;
    QAbstractButton *m_boldButton = nullptr;
    QAbstractButton *m_italicButton = nullptr;
    QAbstractButton *m_underlineButton = nullptr;
    QButtonGroup *m_alignment = nullptr;
    QPushButton *m_colorButton = nullptr;
    QLabel *m_message = nullptr;
    QLabel *m_fontLabel = nullptr;
    QLabel *m_colorLabel = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
