#pragma once

#include "model/printing/LMPrintProduct.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QMetaType>
#include <QVariantMap>

#include <memory>

class QImage;
class LMPrintInfo;
using LMPrintInfoPtr = std::shared_ptr<LMPrintInfo>;

// User info keys of a print info.
inline const QString LMPrintInfoOptionKey = QStringLiteral("option");
inline const QString LMPrintInfoTitleKey = QStringLiteral("title");
inline const QString LMPrintInfoDescriptionKey = QStringLiteral("description");
inline const QString LMPrintInfoOffsetKey = QStringLiteral("Offset");
inline const QString LMPrintInfoOptimizationKey = QStringLiteral("Optimization");
inline const QString LMPrintInfoPaperTypeKey = QStringLiteral("PaperType");
inline const QString LMPrintInfoOriginalPathKey = QStringLiteral("OriginalPath");

// Print operations.
enum LMPrintOperation { LMPrintOperationCrop = 0, LMPrintOperationFit = 1 };

// How one picture is printed on one format: the format, the operation (fit
// the whole picture in, or crop it to fill the print), the cut option's name
// and the picture's own settings, among them its offset as a percentage per
// axis in the picture's landscape frame. A print info is a value the cart
// and the order thread each work on their own copy of: copy() before
// changing one that another thread may read.
class LMPrintInfo
{
public:
    LMPrintInfo(const QString &name, LMPrintProductPtr product, int operation, const QVariantMap &userInfo);
    static LMPrintInfoPtr printInfoWithName(const QString &name, const LMPrintProductPtr &product, int operation,
                                            const QVariantMap &userInfo);
    // Same name, format, operation and user info.
    LMPrintInfoPtr copy() const;

    LMPrintProductPtr product() const { return m_product; }
    void setProduct(const LMPrintProductPtr &product) { m_product = product; }
    QString identifier() const;
    QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int printOperation() const { return m_printOperation; }
    void setPrintOperation(int operation) { m_printOperation = operation; }
    int cutType() const;
    QPointF offsetPercentage() const;
    void setOffsetPercentage(const QPointF &percentage);

    // The format's values; zero without a format.
    QSizeF sizeInMillimeter() const;
    float dotsPerMillimeter() const;
    QSizeF sizeInPixel() const;
    // Width from the format's variable range when it has one, else its own.
    QSizeF minSizeInMillimeter() const;
    QSizeF maxSizeInMillimeter() const;
    QSizeF sizeInPixelForMillimeter(const QSizeF &millimetres) const;
    QSizeF minSize() const;
    QSizeF maxSize() const;
    // 1 unless the pixel width is greater than the pixel height.
    int orientation() const;

    QString description() const;
    // The localized "description" of the user info.
    QString localizedDescription() const;

    // Offsets: a percentage in [-1, 1] per axis and pixels, in the landscape
    // frame of maxSize (the results are not turned back).
    QPointF offsetPercentage(const QPointF &offset, const QSizeF &size, const QImage *image) const;
    QPointF offsetPoint(const QPointF &percentage, const QSizeF &size, const QImage *image) const;
    QPointF offsetPointWithSize(const QSizeF &size, const QImage *image) const;
    QPointF offsetPointWithSize(const QSizeF &size, const QSizeF &maxSize) const;
    static QPointF offsetPoint(const QPointF &percentage, const QSizeF &size, const QSizeF &maxSize);
    static QPointF offsetPercentage(const QPointF &offset, const QSizeF &size, const QSizeF &maxSize);

private:
    QString m_name;
    QVariantMap m_userInfo;
    LMPrintProductPtr m_product;
    int m_printOperation = LMPrintOperationFit;
};

Q_DECLARE_METATYPE(LMPrintInfoPtr)
