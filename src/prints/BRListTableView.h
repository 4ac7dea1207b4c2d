#pragma once

#include <QImage>
#include <QListView>
#include <QString>

class QMimeData;

// What the product table hands to its delegate (the list controller): a
// paste and a drop, each answering whether the pictures were taken.
class BRListTableViewDelegate
{
public:
    virtual ~BRListTableViewDelegate() = default;
    virtual bool listTableViewReceivedPaste(QObject *sender) = 0;
    virtual bool listTableViewReceivedDrag(const QMimeData *data) = 0;
};

// The one-column product table: Return, Space, the right arrow and a double
// click open the selected row ("BRListViewDblClick"); a drag of pictures
// selects the row under the pointer and goes to the delegate on the drop, as
// a paste does. Rows are drawn by the list cells; the table draws the
// selection, one line under each row and an optional footer. Main thread only.
class BRListTableView : public QListView
{
    Q_OBJECT
public:
    static inline const QString DoubleClickNotification = QStringLiteral("BRListViewDblClick");
    static inline const QString PasteboardType = QStringLiteral("BRPasterboardType");
    // The band the footer text is drawn in, at the bottom of the visible part.
    static constexpr int FooterBand = 50;

    explicit BRListTableView(QWidget *parent = nullptr);

    // Not owned.
    void setListDelegate(BRListTableViewDelegate *delegate) { m_delegate = delegate; }
    BRListTableViewDelegate *listDelegate() const { return m_delegate; }

    // The setters copy and do not redraw.
    void setFooterImage(const QImage &image) { m_footerImage = image; }
    QImage footerImage() const { return m_footerImage; }
    void setFooterText(const QString &text) { m_footerText = text; }
    QString footerText() const { return m_footerText; }

    // Posts "BRListViewDblClick" with no object and no user information.
    void handleEnter();
    // Hands the paste to the delegate; its answer.
    bool paste();
    // Whether a drag carries pictures this table takes: picture paths or local files.
    static bool carriesPictures(const QMimeData *data);
    // The selection colour: the palette's active highlight while the view's
    // window is active and the view has the focus, else the inactive one.
    static QColor highlightColorForView(const QWidget *view);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawSelection(QPainter &painter, const QRect &clip) const;
    void drawGridLines(QPainter &painter, const QRect &clip) const;
    void drawFooter(QPainter &painter) const;

    BRListTableViewDelegate *m_delegate = nullptr;
    QImage m_footerImage;
    QString m_footerText;
};
