#pragma once

#include <QVariantMap>

#include <memory>

#include "browser/BRImageViewGroup.h"
#include "chrome/LMGradientView.h"

class LMEventDetailsView;
class LMGradientButton;

// The bar's commands, as its data source validates them.
enum class LMEventDetailsAction
{
    SelectLastEvents,
    SkipToPreviousEvent,
    SkipToNextEvent,
};

// What the bar shows and which of its buttons work. Main thread only.
class LMEventDetailsViewDataSource
{
public:
    virtual ~LMEventDetailsViewDataSource() = default;

    virtual bool validateActionOfEventDetailView(LMEventDetailsAction action, LMEventDetailsView *view) = 0;
    // The group dictionary of the open events' header; empty for no title.
    virtual QVariantMap headerForEventDetailView(LMEventDetailsView *view) = 0;
};

// Who carries out what the user does in the bar; each operation does
// nothing unless overridden. Main thread only.
class LMEventDetailsViewDelegate
{
public:
    virtual ~LMEventDetailsViewDelegate() = default;

    virtual void doubleClickedHeaderForEventDetailView(LMEventDetailsView *) {}
    virtual void selectLastEvents() {}
    virtual void skipToPreviousEvent() {}
    virtual void skipToNextEvent() {}
};

// The bar above the grid while events of a photo library are open: back to
// the events, the previous and the next event, and the open events' header
// in the middle, which selects all their pictures when clicked.
class LMEventDetailsView : public LMDarkGradientView, public BRImageViewGroupHost
{
    Q_OBJECT

public:
    static constexpr int BarHeight = 44;

    explicit LMEventDetailsView(QWidget *parent = nullptr);
    ~LMEventDetailsView() override;

    // Neither is owned.
    void setDataSource(LMEventDetailsViewDataSource *source) { m_dataSource = source; }
    LMEventDetailsViewDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(LMEventDetailsViewDelegate *delegate) { m_delegate = delegate; }
    LMEventDetailsViewDelegate *delegate() const { return m_delegate; }

    LMGradientButton *selectLastEventsButton() const { return m_selectLastEventsButton; }
    LMGradientButton *skipToPreviousEventButton() const { return m_skipToPreviousEventButton; }
    LMGradientButton *skipToNextEventButton() const { return m_skipToNextEventButton; }

    // Enables the buttons as the data source says.
    void validateItems();
    void selectLastEvents();
    void skipToPreviousEvent();
    void skipToNextEvent();

    // Where the header was drawn last, in the bar's coordinates; empty before.
    QRectF headerRect() const { return m_headerRect; }

    QColor backgroundColor() const override { return {}; }
    QColor borderColor() const override { return Qt::darkGray; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutButtons();

    LMEventDetailsViewDataSource *m_dataSource = nullptr;
    LMEventDetailsViewDelegate *m_delegate = nullptr;
    LMGradientButton *m_selectLastEventsButton = nullptr;
    LMGradientButton *m_skipToPreviousEventButton = nullptr;
    LMGradientButton *m_skipToNextEventButton = nullptr;
    std::unique_ptr<BRImageViewGroup> m_group;
    QRectF m_headerRect;
};
