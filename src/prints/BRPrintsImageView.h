#pragma once

#include <QHash>
#include <QList>
#include <QVariantList>
#include <QVariantMap>

#include "browser/BRImageView.h"
#include "browser/BRImageViewDataSource.h"

class BRPrintsImageViewDelegate;
class LMPrintImageViewCell;
class QTimer;

// The grid of the pictures laid on one print format, each drawn as its
// print will come out, with an optimisation tag, a copies badge and the
// quality badge. It is its own data source: the prints screen fills it with
// the pictures' records and counts. Delete and Backspace remove the selected
// pictures, drops and pastes go to the prints screen, and a cell in crop
// editing moves its picture inside the print while the mouse drags. Zooms
// from 0.4 to 1.0 of its width. Main thread only.
class BRPrintsImageView : public BRImageView, private BRImageViewDataSource
{
    Q_OBJECT
public:
    static constexpr float MinimumThumbnailSize = 48;
    static constexpr float GoldenRatio = 1.618f;
    // The grey of the background.
    static constexpr float BackgroundWhite = 0.15f;
    // How often a held press counts as a move while a crop is dragged.
    static constexpr int CropPeriodMs = 100;
    static inline const QString PrintInfoChangedNotification = QStringLiteral("LMPrintInfoChanged");
    static inline const QString OptimizeTagImage = QStringLiteral("optimizeTag");

    explicit BRPrintsImageView(QWidget *parent = nullptr);
    ~BRPrintsImageView() override;

    // Not owned; also the grid's delegate.
    void setPrintsDelegate(BRPrintsImageViewDelegate *delegate);
    BRPrintsImageViewDelegate *printsDelegate() const { return m_printsDelegate; }

    void removeAllImages() override;
    // Appends a picture (a grid record with "ImagePath", "PrintInfo", "Cut",
    // "Product") and its count, and reloads the grid.
    void addImageWithAttributes(const QVariantMap &attributes, int imageCount);
    // Appends many pictures with one reload.
    void addImagesWithAttributes(const QVariantList &attributes, const QList<int> &imageCounts);
    // The first picture whose record equals attributes gets the count.
    void setImageCountForImageWithAttributes(int imageCount, const QVariantMap &attributes);
    // The picture of that path gets the count (a record from elsewhere names its picture so).
    void setImageCountForImageAtPath(int imageCount, const QString &path);
    int imageCountAtIndex(int index) const { return m_imageCounts.value(index); }
    QVariantMap attributesAtIndex(int index) const { return m_attributes.value(index); }
    int numberOfImages() const { return int(m_attributes.size()); }

    bool displayUseCount() const override { return false; }
    bool showsQualityIndicator() const override { return true; }

    // The pictures go to the prints screen.
    void paste();
    // Removes every copy of the selected pictures, refreshing once at the end.
    void deleteSelection();

    float defaultZoomValue() const override { return 1.0f; }
    float minZoomValue() const override { return 0.4f; }
    float maxZoomValue() const override { return 1.0f; }
    // The slider moved to value.
    void changeZoom(float value);
    void setSizeByZoomValue(float zoom) override;
    // The thumbnail edge the grid asks for at zoom z and width w.
    static float thumbnailSizeForZoom(float zoom, float width);

    // The cell whose crop is being dragged; null when none.
    LMPrintImageViewCell *trackingCell() const;

protected:
    std::shared_ptr<BRImageViewCell> makeCell() const override;
    // The kind of cell the grid makes; kinds of the grid make their own.
    virtual std::shared_ptr<LMPrintImageViewCell> newPrintCell() const;
    void imageDrawnAtIndex(QPainter &painter, int index, const QRectF &imageFrame) override;
    void insertNewline() override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The data source, answered from the two arrays.
    unsigned numberOfCellsInImageView(BRImageView *view) override;
    QVariantMap imageViewNeedsImageAtIndex(BRImageView *view, int index) override;
    unsigned numberOfGoupsInImageView(BRImageView *view) override;
    unsigned numberOfCellsGroupNumber(unsigned group, BRImageView *view) override;
    unsigned indexOfGroupNumber(unsigned group, BRImageView *view) override;
    unsigned numberOfGroupAtIndex(unsigned index, BRImageView *view) override;
    unsigned numberOfCellsInGroupAtIndex(unsigned index, BRImageView *view) override;
    QVariantMap imageViewNeedsGroupAtIndex(BRImageView *view, unsigned index) override;
    void prepareImagesForView(BRImageView *view) override;

    bool takesDrag(const QDropEvent *event) const;
    QPointF contentPoint(const QMouseEvent *event) const;
    void cropTick();
    void endCropTracking();

    QList<int> m_imageCounts;
    QList<QVariantMap> m_attributes;
    QHash<QString, int> m_indexOfPath; // of m_attributes, the first of a path; made when first asked
    BRPrintsImageViewDelegate *m_printsDelegate = nullptr;
    // The record handed out last: the cell made for it next keeps it.
    mutable QVariantMap m_lastRecord;
    // The crop being dragged: the cell and its index.
    LMPrintImageViewCell *m_trackingCell = nullptr;
    int m_trackingIndex = -1;
    QTimer *m_cropTimer = nullptr;
};
