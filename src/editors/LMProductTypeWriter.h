#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <memory>

class BRDTextElement;
class BRDView;
class LMProductDesignView;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QTextEdit;

// The second product editor's text panel: the words of a text element with
// its font, size, style, colour and alignment, edited in a window-modal
// dialog over the main window and written back on OK. Main thread only.
class LMProductTypeWriter : public QObject
{
    Q_OBJECT
public:
    // The alignment segments in their order.
    enum Segment { LeftSegment = 0, CenterSegment = 1, RightSegment = 2, JustifySegment = 3 };
    static constexpr int DefaultFontSize = 12;
    // Light text is shown on this grey so that it stays readable.
    static constexpr double ReadableGrey = 0.5;

    explicit LMProductTypeWriter(QObject *parent = nullptr);
    ~LMProductTypeWriter() override;

    // Builds the panel over window and offers the photo book fonts.
    void awakeFromNib(QWidget *window);
    // Opens the panel on the text element (not owned; the panel edits the
    // design view's selected element on OK).
    void editLabel(const std::shared_ptr<BRDTextElement> &label);

    LMProductDesignView *designView() const { return m_designView; }
    void setDesignView(LMProductDesignView *view) { m_designView = view; }
    BRDView *listView() const { return m_listView; }
    void setListView(BRDView *view) { m_listView = view; }

    void textInputOK();
    void textInputCancel();
    void textStyleChanged(QAbstractButton *sender);
    // fromFontPopup: the font changed (not only the size).
    void textFontChanged(bool fromFontPopup);
    void textColorChanged();
    void textAlignmentChanged(int segment);
    void setColor(const QColor &color);

    QDialog *panel() const { return m_panel; }
    QTextEdit *textInput() const { return m_textInput; }
    QComboBox *fontPopup() const { return m_fontPopup; }
    QComboBox *sizeBox() const { return m_sizeBox; }
    QPushButton *colorWell() const { return m_colorWell; }
    QColor color() const { return m_color; }
    QButtonGroup *alignmentControl() const { return m_alignment; }
    QPushButton *boldButton() const { return m_bold; }
    QPushButton *italicButton() const { return m_italic; }
    QPushButton *underlineButton() const { return m_underline; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void buildPanel(QWidget *window);
    QFont chosenFont() const;
    void applyStyleStates(bool boldAndItalic);

    QPointer<LMProductDesignView> m_designView;
    QPointer<BRDView> m_listView;
    QPointer<QDialog> m_panel;
    QTextEdit *m_textInput = nullptr;
    QComboBox *m_fontPopup = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QPushButton *m_colorWell = nullptr;
    QButtonGroup *m_alignment = nullptr;
    QPushButton *m_bold = nullptr;
    QPushButton *m_italic = nullptr;
    QPushButton *m_underline = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QColor m_color = Qt::black;
    QList<QFont> m_fonts;
};
