#pragma once

#include <QObject>
#include <QPointer>

class BRBackgroundView;
class BRBookListView;
class BRDBookView;
class BRProductOptionsView;
class LMDarkGradientView;
class LMResizableTitleView;
class LMSplitView;
class LMZoomSliderOverlay;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

// The photo book editor's views, built in code: the main view (side panel
// pane above the spread editor with its title, option popups and bar) for
// the centre pane, the right view (page list with the bar holding the order
// and back buttons) for the right pane, and the photo zoom panel. Buttons
// in the bars keep their distance from the bar's right edge as it resizes.
// Main thread only.
class BookDisplayWindow : public QObject
{
    Q_OBJECT
public:
    // The property holding a bar child's distance from the bar's right edge to its left side.
    static constexpr const char *RightDistanceProperty = "rightDistance";
    static constexpr int SidePanelMaximumHeight = 141;

    explicit BookDisplayWindow(QObject *parent = nullptr);
    ~BookDisplayWindow() override;

    // Places a bar child at distance from the bar's right edge (to its left side).
    static void placeAtRightDistance(QWidget *child, int distance);
    static int rightDistance(const QWidget *child);

    // The book's name and price at the left of the spread editor's bar; an
    // empty price is not shown.
    void setBookNameAndPrice(const QString &name, const QString &price);
    // Fits the name and price into the room the bar's right-hand controls
    // leave: the price whole, the name shortened (whole in its tooltip).
    void layoutNameAndPrice();

    QPointer<QWidget> mMainView;
    QPointer<QWidget> mRightView;
    QPointer<LMZoomSliderOverlay> mZoomSlider;
    QPointer<BRBackgroundView> mTopView;
    QPointer<QWidget> mEditorView;
    QPointer<QWidget> mDesignPane;
    QPointer<LMSplitView> mSplitter;
    QPointer<BRProductOptionsView> mBookOptionsView;
    QPointer<BRBookListView> mBookListView;
    QPointer<QScrollArea> mBookListScrollArea;
    QPointer<BRDBookView> mDesignView;
    QPointer<QScrollArea> mDesignScrollArea;
    QPointer<LMDarkGradientView> mPageBackgroundView;
    // Takes the bar's place while an automatic-layout drag is over a page.
    QPointer<LMDarkGradientView> mZarnpageView;
    QPointer<QLabel> mCutAreaInfoLabel;
    QPointer<LMDarkGradientView> mOrderBackgroundView;
    QPointer<QWidget> mPageLabelGroup;
    QPointer<QLabel> mPageNumberDisplay;
    QPointer<QPushButton> mPreviewButton;
    QPointer<QPushButton> mLayoutButton;
    QPointer<LMResizableTitleView> mDesignerTitleView;
    QPointer<LMResizableTitleView> mBookListTitleView;
    QPointer<QLabel> mBookName;
    QPointer<QLabel> mBookPrice;
    QPointer<QPushButton> mOrderButton;
    QPointer<QPushButton> mBackButton;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMainView();
    void buildDesignPane();
    void buildPageBar();
    void buildHints();
    void buildRightView();
    void fitDesignView();

    QString m_bookName;
};
