#pragma once

#include "model/printing/LMPrintInfo.h"

#include <QImage>
#include <QWidget>

#include <memory>

class LMPrint;

// The photo information panel's small view of one picture as printed: the
// print draws it (cut, paper border, sheen) into the whole view. Main thread.
class LMPrintPreview : public QWidget
{
    Q_OBJECT

public:
    LMPrintPreview(const QImage &image, const QSize &size, LMPrintInfoPtr printInfo, QWidget *parent = nullptr);

    // The print that draws the picture; kept while the view shows it.
    void setDelegate(const std::shared_ptr<LMPrint> &renderer) { m_delegate = renderer; update(); }
    std::shared_ptr<LMPrint> delegate() const { return m_delegate; }
    LMPrintInfoPtr printInfo() const { return m_printInfo; }
    // {"PrintInfo": the print info} with the drawing flags; without a print info just the flags.
    QVariantMap userInfo() const;
    // Drawing flags for the print ("HideCut", "DrawPaperBorder", "DrawPaperType").
    void setDrawingFlags(const QVariantMap &flags) { m_flags = flags; update(); }
    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    std::shared_ptr<LMPrint> m_delegate;
    LMPrintInfoPtr m_printInfo;
    QVariantMap m_flags;
};
