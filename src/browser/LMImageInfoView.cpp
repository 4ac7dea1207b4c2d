/*
 * Turns the dictionary about one picture into rows of label and value and paints them.
 * setInfoDictionary() stores the data and runs update(), which throws away the old cells and
 * builds new ones from top to bottom. Two running rectangles, one for each column, pass through
 * the cell factories and move down with each row, so the order of calls is the order on screen.
 * Once the rows stand, the view and the panel around it are fitted to their height. Painting,
 * valueForLabel() and hasRow() work from the finished cells and never go back to the dictionary.
 */
#include "browser/LMImageInfoView.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>

#include "browser/LMHUDContentView.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "images/LMInfo.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintInfo.h"
#include "model/printing/BRPrintProduct.h"
#include "model/product/BRProduct.h"
#include "platform/Format.h"

namespace {
const QString kExifDictionary = QStringLiteral("{Exif}");
const QString kTIFFDictionary = QStringLiteral("{TIFF}");
const QString kRatingFontFamily = QStringLiteral("Osaka-Mono");
constexpr qreal kGoldenRatio = 1.618;

QString formatShort(double value)
{
    return extensions::shortFloatFormatter().stringFromNumber(value);
}

// Lays text out in width, wrapping at word boundaries; answers the height used.
qreal layOut(QTextLayout &layout, qreal width, Qt::Alignment alignment)
{
    QTextOption option(alignment);
    // A word wider than the column, such as a long file name, is broken inside rather than left to
    // run out of it.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QString baseName(const QString &name)
{
    // Drops the folder and the last suffix only: "a/trip.1.jpg" gives "trip.1".
    return QFileInfo(name).completeBaseName();
}
} // namespace

// --- LMInfoCell ---

QFont LMInfoCell::labelFont()
{
    // The panel's sizes are the designer's points: one point a logical pixel.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(FontSize);
    font.setBold(true);
    return font;
}

QFont LMInfoCell::valueFont()
{
    return labelFont();
}

// The least height of a text row and the exact height of a divider.
qreal LMInfoCell::minLineHeight()
{
    const QFontMetricsF metrics(labelFont());
    return metrics.ascent() + metrics.descent() + 2;
}

std::unique_ptr<LMInfoCell> LMInfoCell::divider(QRectF &labelRect, QRectF &infoRect)
{
    // A divider gets no text layouts, and draw() knows it by the missing label. Both rectangles
    // still move by the same height, which keeps the two columns level.
    auto cell = std::make_unique<LMInfoCell>();
    const qreal height = minLineHeight();
    cell->m_labelRect = QRectF(labelRect.topLeft(), QSizeF(labelRect.width(), height));
    cell->m_infoRect = QRectF(infoRect.topLeft(), QSizeF(infoRect.width(), height));
    labelRect.translate(0, height);
    infoRect.translate(0, height);
    return cell;
}

// Only the corner and width of labelRect and infoRect are read; their own height plays no part.
// Both are moved down by the finished row's height, so the caller can pass them straight on to the
// next row.
std::unique_ptr<LMInfoCell> LMInfoCell::cell(const QString &label, const QString &info, QWidget *view,
                                             QRectF &labelRect, QRectF &infoRect, const QFont &font)
{
    auto cell = std::make_unique<LMInfoCell>();
    // Every text is plain: a caption "<b>x</b>" shows its brackets.
    cell->m_label = std::make_unique<QTextLayout>(LMLocalizedString(label), labelFont());
    // A line break of the value starts a new line of the layout.
    QString shown = info.isEmpty() ? QStringLiteral(" ") : info;
    // QTextLayout breaks at the line separator, not at a newline; the two lines of sizeText()
    // depend on this.
    shown.replace(u'\n', QChar::LineSeparator);
    cell->m_info = std::make_unique<QTextLayout>(shown, font);
    const qreal labelHeight = layOut(*cell->m_label, labelRect.width(), Qt::AlignRight);
    const qreal infoHeight = layOut(*cell->m_info, infoRect.width(), Qt::AlignLeft);
    // The taller column sets the height for both, and a view is added below the text. Label 14,
    // value 28 and minimum 16 give 28; a view 40 high makes it 68.
    qreal height = std::max({labelHeight, infoHeight, minLineHeight()});
    if (view)
        height += view->height();
    cell->m_view = view;
    cell->m_labelRect = QRectF(labelRect.topLeft(), QSizeF(labelRect.width(), height));
    cell->m_infoRect = QRectF(infoRect.topLeft(), QSizeF(infoRect.width(), height));
    labelRect.translate(0, height);
    infoRect.translate(0, height);
    return cell;
}

void LMInfoCell::draw(QPainter &painter) const
{
    if (!m_label) {
        // The union also spans the gap between the columns, so the line runs unbroken.
        const QRectF both = m_labelRect.united(m_infoRect);
        const qreal y = both.top() + both.height() / 2;
        painter.setPen(QPen(Qt::white, 0.25));
        painter.drawLine(QPointF(both.left(), y), QPointF(both.right(), y));
        return;
    }
    painter.setPen(QColor(170, 170, 170));
    m_label->draw(&painter, m_labelRect.topLeft());
    painter.setPen(Qt::white);
    m_info->draw(&painter, m_infoRect.topLeft());
    if (m_view) {
        // The widget is placed while painting, at the bottom of the row, where cell() kept room
        // for its height. Across, it is centred between x = 0 and the right edge of the value
        // column: with a column from 100 to 220 and a widget 80 wide, x is (220 - 80) / 2 = 70.
        const QSize size = m_view->size();
        m_view->move(int((m_infoRect.x() + m_infoRect.width() - size.width()) / 2),
                     int(m_infoRect.bottom() - size.height()));
    }
}

// --- LMImageInfoView ---

LMImageInfoView::LMImageInfoView(QWidget *parent) : QWidget(parent)
{
}

LMImageInfoView::~LMImageInfoView() = default;

void LMImageInfoView::setInfoDictionary(const QVariantMap &info)
{
    m_infoDict = info;
    // This is the class's own update(), which rebuilds the rows at once, not the repaint request
    // of QWidget.
    update();
}

QStringList LMImageInfoView::keywords() const
{
    QStringList list;
    for (const QString &keyword : m_infoDict.value(LMInfoKeywordsKey).toStringList()) {
        if (keyword.isEmpty())
            continue;
        // A keyword between underscores is a key to translate, and the rest are shown as written.
        // The size test keeps a lone "_" from counting as its own pair.
        const bool named = keyword.size() > 1 && keyword.startsWith(u'_') && keyword.endsWith(u'_');
        list << (named ? LMLocalizedString(keyword) : keyword);
    }
    return list;
}

QString LMImageInfoView::keywordsString() const
{
    return keywords().join(QStringLiteral(", "));
}

// A caption that only repeats the file name earns no row of its own: "trip" and "trip.jpg" have
// the same base name.
bool LMImageInfoView::showsTitle(const QString &caption, const QString &fileName)
{
    return !caption.isEmpty() && baseName(caption) != baseName(fileName);
}

// The first key with a valid date wins: the two Exif times, then the two file dates. With none,
// the result is empty and the row stays blank.
QString LMImageInfoView::dateText(const QVariantMap &exif, const QVariantMap &meta)
{
    // When the picture was taken, as the grid dates it.
    for (const char *key : {"DateTimeOriginal", "DateTimeDigitized"}) {
        const QVariant taken = exif.value(kExifDictionary).toMap().value(QString::fromLatin1(key));
        // 19 is the length of "yyyy:MM:dd HH:mm:ss"; a value of another type or length passes the
        // turn to the next key.
        if (taken.typeId() != QMetaType::QString || taken.toString().size() != 19)
            continue;
        // Cameras without a clock write "0000:00:00 00:00:00": that is no date.
        const QDateTime date = QDateTime::fromString(taken.toString(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        if (date.isValid())
            return extensions::mediumDateString(date);
    }
    // A file's creation date on Linux is that of its copy: the last change is nearer the picture.
    for (const char *key : {"kMDItemContentCreationDate", "kMDItemContentModificationDate"}) {
        const QVariant value = meta.value(QString::fromLatin1(key));
        // The entry may hold a date or text, so one that does not convert directly gets a second
        // try as an ISO string.
        QDateTime date = value.toDateTime();
        if (!date.isValid())
            date = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (date.isValid())
            return extensions::mediumDateString(date);
    }
    return {};
}

QString LMImageInfoView::sizeText(const QVariantMap &exif, const QVariantMap &meta)
{
    QString pixels, bytes;
    // Half a measurement is of no use, so both sides must be present.
    if (exif.contains(QStringLiteral("PixelWidth")) && exif.contains(QStringLiteral("PixelHeight")))
        pixels = platform::format(QStringLiteral("%@ x %@ %@"), exif.value(QStringLiteral("PixelWidth")),
                                  exif.value(QStringLiteral("PixelHeight")), LMLocalizedString(QStringLiteral("Pixel")));
    if (meta.contains(QStringLiteral("kMDItemFSSize")))
        bytes = extensions::byteDescription(meta.value(QStringLiteral("kMDItemFSSize")).toDouble());
    if (!pixels.isEmpty() && !bytes.isEmpty())
        return pixels + u'\n' + bytes;
    // At most one part is left here; with neither, the result is empty.
    return pixels.isEmpty() ? bytes : pixels;
}

QString LMImageInfoView::exposureText(const QVariantMap &exif)
{
    const QVariantMap values = exif.value(kExifDictionary).toMap();
    if (!values.contains(QStringLiteral("ExposureTime")))
        return {};
    const double time = values.value(QStringLiteral("ExposureTime")).toDouble();
    QString exposure;
    // From one second up the time is written as a number, below that as a fraction: 0.008 gives 1
    // / 0.008 = 125, so "1/125s". Zero or less leaves the text empty and never reaches the
    // division.
    if (time >= 1)
        exposure = formatShort(time) + u's';
    else if (time > 0)
        exposure = platform::format(QStringLiteral("1/%.0fs"), 1.0 / time);
    QString fNumber;
    if (values.contains(QStringLiteral("FNumber")))
        fNumber = u'f' + formatShort(values.value(QStringLiteral("FNumber")).toDouble());
    if (!exposure.isEmpty() && !fNumber.isEmpty())
        return platform::format(QStringLiteral("%@, %@"), exposure, fNumber);
    return exposure.isEmpty() ? fNumber : exposure;
}

QString LMImageInfoView::focalLengthText(const QVariantMap &exif)
{
    // A missing value reads as 0 and so gives an empty text.
    const double length = exif.value(kExifDictionary).toMap().value(QStringLiteral("FocalLength")).toDouble();
    return length > 0 ? platform::format(QStringLiteral("%@ mm"), formatShort(length)) : QString();
}

void LMImageInfoView::update()
{
    // 1. The previous print preview goes with its rows.
    if (m_printView) {
        // Hiding and detaching take the old preview off the panel at once, while deleteLater()
        // leaves its destruction to the event loop. It therefore outlives any call of its own that
        // may have led here.
        m_printView->hide();
        m_printView->setParent(nullptr);
        m_printView->deleteLater();
    }
    m_cells.clear();
    // 2. Read the picture's data.
    const QVariantMap exif = m_infoDict.value(LMInfoExifKey).toMap();
    const QVariantMap meta = m_infoDict.value(LMInfoMetaKey).toMap();
    auto *content = qobject_cast<LMHUDContentView *>(parentWidget());
    // Without the panel's content view as parent, the view lays out in its own rectangle.
    const QRectF contentRect = content ? QRectF(content->contentRect()) : QRectF(rect());
    const QRectF inset = contentRect.adjusted(2, 6, -2, -6);
    // The value column gets the larger share of the golden section. For a content 300 wide, 300 /
    // 1.618 = 185.4 leaves 114.6 for the labels; less the margins, labels run from 5 to 113.6 and
    // values from 119.6 to 295.
    const qreal labelWidth = contentRect.width() - contentRect.width() / kGoldenRatio;
    QRectF labelRect(inset.x() + 3, inset.y(), labelWidth - 6, 0);
    QRectF infoRect(inset.x() + labelWidth + 3, inset.y(), inset.width() - labelWidth - 6, 0);
    // Both helpers hold the running rectangles by reference, so moving a call moves its row on
    // screen.
    auto row = [&](const QString &label, const QString &value, const QFont &font = LMInfoCell::valueFont()) {
        m_cells.push_back(LMInfoCell::cell(label, value, nullptr, labelRect, infoRect, font));
    };
    auto divider = [&] { m_cells.push_back(LMInfoCell::divider(labelRect, infoRect)); };
    // 3. Find its name and caption.
    QString fileName = meta.value(QStringLiteral("kMDItemDisplayName")).toString();
    if (fileName.isEmpty())
        fileName = meta.value(QStringLiteral("kMDItemFSName")).toString();
    const QString caption = m_infoDict.value(LMInfoCaptionKey).toString();
    if (showsTitle(caption, fileName))
        row(QStringLiteral("Title"), caption);
    row(QStringLiteral("File Name"), fileName);
    // A picture that stays in the grid with its broken mark says why.
    const QString problem = m_infoDict.value(LMInfoLoadProblemKey).toString();
    // One reason has its own wording; any other non-empty reason gets the general note.
    if (problem == LMInfoTooLarge)
        row(QStringLiteral("Note"), LMLocalizedString(QStringLiteral("This picture is too large to show.")));
    else if (!problem.isEmpty())
        row(QStringLiteral("Note"), LMLocalizedString(QStringLiteral("This picture cannot be read.")));
    // From here to the ISO row, every row is added even when its value is empty, so those rows
    // keep their order from picture to picture.
    row(QStringLiteral("Date"), dateText(exif, meta));
    divider();
    row(QStringLiteral("Type"), meta.value(QStringLiteral("kMDItemKind")).toString());
    row(QStringLiteral("Size"), sizeText(exif, meta));
    divider();
    QString ranking;
    if (m_infoDict.contains(LMInfoRatingKey)) {
        const QString key = platform::format(QStringLiteral("Ranking%d"), m_infoDict.value(LMInfoRatingKey).toInt());
        ranking = LMLocalizedString(key);
        // Getting the key itself back means there is no text for this rating. A rating of 9
        // without a translation leaves the row blank instead of showing "Ranking9".
        if (ranking == key)
            ranking.clear();
    }
    QFont rankingFont = LMInfoCell::valueFont();
    if (!ranking.isEmpty()) {
        // The pixel size goes with the family: 10 for the named font, 12 for the system font that
        // stands in when it is not installed.
        rankingFont = QFontDatabase::hasFamily(kRatingFontFamily) ? QFont(kRatingFontFamily)
                                                                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        rankingFont.setPixelSize(QFontDatabase::hasFamily(kRatingFontFamily) ? 10 : 12);
    }
    row(QStringLiteral("Ranking"), ranking, rankingFont);
    row(QStringLiteral("Keywords"), keywordsString());
    divider();
    row(QStringLiteral("Camera"), exif.value(kTIFFDictionary).toMap().value(QStringLiteral("Model")).toString());
    row(QStringLiteral("Exposure"), exposureText(exif));
    row(QStringLiteral("Focal Length"), focalLengthText(exif));
    const QVariantList iso = exif.value(kExifDictionary).toMap().value(QStringLiteral("ISOSpeedRatings")).toList();
    row(QStringLiteral("ISO"), iso.isEmpty() ? QString() : iso.first().toString());
    // A missing entry converts to a null pointer, so this test also guards addPrintRows(), which
    // uses the print without checking it.
    if (m_infoDict.value(LMInfoPrintKey).value<LMPrintPtr>())
        addPrintRows(labelRect, infoRect);
    // 4. Fit the view to its cells.
    const QRectF used = m_cells.front()->labelRect().united(m_cells.back()->infoRect());
    // front() and back() need a cell to exist, which the unconditional "File Name" row ensures.
    // Rounding up keeps a fraction of a pixel from cutting off the last row.
    resize(int(std::ceil(contentRect.width())), int(std::ceil(used.bottom())));
    // Only the height of this rectangle counts. It is the bottom edge of the last row, not the
    // height of the rows, so the margin above them is included.
    checkWindowFrameForRect(QRectF(used.x(), contentRect.y(), used.width(), used.bottom()));
    // The class name is needed: a plain update() would call this method again without end.
    QWidget::update();
}

// Carries on below the rows of update() with the same rectangles. The print must not be null, but
// its print info may be, so whatever depends on that has a fallback.
void LMImageInfoView::addPrintRows(QRectF &labelRect, QRectF &infoRect)
{
    const LMPrintPtr print = m_infoDict.value(LMInfoPrintKey).value<LMPrintPtr>();
    const LMPrintInfoPtr info = print->printInfo();
    const QVariantMap user = info ? info->userInfo() : QVariantMap();
    auto row = [&](const QString &label, const QString &value, QWidget *view = nullptr) {
        m_cells.push_back(LMInfoCell::cell(label, value, view, labelRect, infoRect));
    };
    m_cells.push_back(LMInfoCell::divider(labelRect, infoRect));
    // Only a BRPrintProduct leads on to a category and a display name. For other products the cast
    // gives null, and the name falls back to the product's identifier.
    const auto *printProduct = info ? dynamic_cast<const BRPrintProduct *>(info->product().get()) : nullptr;
    const std::shared_ptr<BRProduct> product = printProduct ? printProduct->product() : nullptr;
    const QString category = product ? product->categoryName() : QString();
    QString name = product ? LMLocalizedString(product->attribute(QStringLiteral("dispname"))) : QString();
    if (name.isEmpty() && info && info->product())
        name = info->product()->identifier();
    // Without a category, the print's own label heads the row.
    row(category.isEmpty() ? print->labelString() : category, name);
    // The target size is in dots, so dividing by the dots per millimetre gives the paper size:
    // 1800 by 1200 at 12 is 150 x 100 mm. Without a resolution the row stays blank, which also
    // avoids a division by zero.
    const float dots = info ? info->dotsPerMillimeter() : 0;
    const QSizeF target = print->printImageTargetSize();
    row(QStringLiteral("Print Size"),
        dots > 0 ? platform::format(QStringLiteral("%@ x %@ mm"), formatShort(target.width() / dots),
                                    formatShort(target.height() / dots))
                 : QString());
    row(QStringLiteral("Cut"), print->infoString());
    if (user.contains(QStringLiteral("PaperType")))
        row(QStringLiteral("Paper Type"), LMLocalizedString(user.value(QStringLiteral("PaperType")).toString()));
    // Unlike paper type and quality, this row is always there; a missing setting reads as "No".
    row(QStringLiteral("Optimization"),
        LMLocalizedString(user.value(QStringLiteral("Optimization")).toBool() ? QStringLiteral("Yes") : QStringLiteral("No")));
    if (user.contains(QStringLiteral("Quality")))
        row(QStringLiteral("Quality"), user.value(QStringLiteral("Quality")).toString());
    m_printView = print->infoView(print, this);
    // A child added to a window already on screen stays hidden until it is shown.
    m_printView->show();
    // cell() reads the widget's height now, so a later change of size would not alter the row. The
    // blanks stand in for label and value, and draw() centres the preview beneath them.
    row(QStringLiteral(" "), QStringLiteral(" "), m_printView);
}

// The pointer serves only to compare identity and is never followed. News about a print other than
// the one on show is ignored.
void LMImageInfoView::printInfoUpdate(const void *print)
{
    const LMPrintPtr shown = m_infoDict.value(LMInfoPrintKey).value<LMPrintPtr>();
    if (shown && shown.get() == print)
        update();
}

void LMImageInfoView::checkWindowFrameForRect(const QRectF &rect)
{
    auto *content = qobject_cast<LMHUDContentView *>(parentWidget());
    if (!content)
        return;
    // The difference is added to the content's full height because its content rectangle may be
    // smaller than the widget. With a widget of 400, a rectangle of 380 and 420 needed, 40 more
    // makes 440. A negative difference shrinks the panel.
    const int difference = int(std::ceil(rect.height())) - content->contentRect().height();
    if (difference == 0)
        return;
    const int height = content->height() + difference;
    content->resize(content->width(), height);
    // In any other kind of window only the content view changes its size.
    if (auto *window = qobject_cast<LMInfoWindow *>(content->window()))
        window->setContentHeight(height);
}

// Takes the untranslated key and translates it as cell() did, so it meets the label on screen. The
// first match wins, and trimming removes the blank that stands for an empty value. An empty answer
// can thus mean a blank row or none; hasRow() tells the two apart.
QString LMImageInfoView::valueForLabel(const QString &labelKey) const
{
    const QString label = LMLocalizedString(labelKey);
    for (const auto &cell : m_cells) {
        if (!cell->isDivider() && cell->labelText() == label)
            return cell->infoText().trimmed();
    }
    return {};
}

bool LMImageInfoView::hasRow(const QString &labelKey) const
{
    const QString label = LMLocalizedString(labelKey);
    return std::any_of(m_cells.begin(), m_cells.end(),
                       [&](const auto &cell) { return !cell->isDivider() && cell->labelText() == label; });
}

void LMImageInfoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing a cell also moves the widget it holds, so the print preview reaches its place with
    // the first paint after a rebuild.
    for (const auto &cell : m_cells)
        cell->draw(painter);
}
