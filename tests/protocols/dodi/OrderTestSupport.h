#pragma once

// Carts, products and photo book sides for the order declaration and the
// disc order text.
#include "protocols/dodi/BRXTCIData.h"

#include "model/cart/CartTestSupport.h"

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace ordertest {

// The lab's article of a product, whatever the selection.
class ArticleData : public BRProtocolData
{
public:
    explicit ArticleData(QString article) : m_article(std::move(article)) {}
    QVariant priceInfo(const QVariant &) const override
    {
        return QVariantMap{{DODIPriceArtID, m_article}, {DODIPrice, QStringLiteral("100")}};
    }

private:
    QString m_article;
};

inline BRProductPtr node(const BRProductPtr &parent, const QString &id, const QString &article = {})
{
    const BRProductPtr product = BRProduct::create();
    product->setAttribute(BRProduct::IDKey, id);
    if (!article.isNull())
        product->setProtocolData(std::make_shared<ArticleData>(article));
    if (parent)
        parent->addChild(product);
    return product;
}

// A file of size bytes in the order folder.
inline QString orderFile(const QString &folder, const QString &name, int size)
{
    const QString path = QDir(folder).filePath(name);
    testsupport::writeFile(path, QByteArray(size, 'x'));
    return path;
}

inline QString picture(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(QSize(60, 40), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.save(path);
    return path;
}

using carttest::addFrame;

// A 200 × 100 mm page with one frame per picture in a row, the first
// centred at x = first, the next step millimetres further right.
inline BRDElementPtr designOf(const QStringList &pictures, QSizeF frame = QSizeF(50, 40), double first = 30,
                              double step = 60)
{
    const BRDElementPtr page = BRDElement::create();
    page->setType(BRDElement::PageType);
    page->setSize(QSizeF(200, 100));
    for (int i = 0; i < pictures.size(); ++i)
        addFrame(page, QPointF(first + step * i, 50), frame, pictures.at(i));
    return page;
}

inline std::shared_ptr<BRDTextElement> addLabel(const BRDElementPtr &side, const QString &text, QPointF centre)
{
    const auto label = BRDTextElement::create();
    label->setSize(QSizeF(180, 60));
    label->setCenter(centre);
    label->setFontName(QStringLiteral("DejaVu Sans"));
    label->setFontSize(12);
    label->setColor(QColor(0x12, 0xab, 0xff));
    label->setAlignment(BRDTextElement::CenterAlignment);
    label->setContents(text);
    side->addChild(label);
    return label;
}

// A side of 200 × 100 mm on a page of its own, with a background picture
// centred at x when background names one.
inline BRDElementPtr addSide(const BRDElementPtr &book, const QString &background = {}, double x = 100)
{
    const auto page = BRDPageElement::create();
    page->setSize(QSizeF(200, 100));
    book->addChild(page);
    const BRDPrintElementPtr side = BRDPrintElement::create();
    side->setSize(QSizeF(200, 100));
    side->setCenter(QPointF(100, 50));
    page->addChild(side);
    if (!background.isEmpty()) {
        const BRDPhotoElementPtr photo = BRDPhotoElement::create();
        photo->setImagePath(background, true);
        photo->setSize(QSizeF(200, 100));
        photo->setCenter(QPointF(x, 50));
        side->setBackgroundPhotoElement(photo);
    }
    return side;
}

// A cover colour variant of a book product, ordered as its parent.
inline BRProductPtr colourVariant(const BRProductPtr &book, const QString &tag)
{
    const BRProductPtr variant = node(book, tag);
    QVariantMap attributes = variant->attributes();
    attributes.insert(BRBook::CoverBackgroundColorInformationAttributeName,
                      QVariantMap{{BRBook::CoverBackgroundColorHexColorAttributeName, tag}});
    variant->setAttributes(attributes);
    variant->setUseParentProductInProtocol(true);
    return variant;
}

} // namespace ordertest
