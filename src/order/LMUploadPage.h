#pragma once

#include "order/LMOrderPage.h"

class QLabel;
class QProgressBar;

// The page shown while the order is prepared, sent or burned: the picture
// being sent, the progress with its rate and time left, a status text and
// Abort (the page's back button). Main thread only.
class LMUploadPage : public LMOrderPage
{
    Q_OBJECT
public:
    explicit LMUploadPage(QWidget *parent = nullptr);

    QLabel *iconView() const { return m_icon; }
    QLabel *imageView() const { return m_image; }
    QProgressBar *progress() const { return m_progress; }
    QLabel *figures() const { return m_figures; }
    QLabel *info() const { return m_info; }
    QPushButton *abortButton() const { return backButton(); }

    // The kind of order's picture beside the preview (the edition's icon).
    void setIconPath(const QString &path);
    // The picture being sent, fitted into the preview.
    void setPreview(const QImage &image);
    void clearPreview();

private:
    QLabel *m_icon;
    QLabel *m_image;
    QProgressBar *m_progress;
    QLabel *m_figures;
    QLabel *m_info;
};
