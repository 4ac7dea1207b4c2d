#pragma once

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QTextLayout>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <vector>

// One row of the panel: a label and a value laid out in their columns, or a
// divider (no texts), optionally with an embedded view below the value.
class LMInfoCell
{
public:
    static constexpr int FontSize = 10;
    // The least row height: ascender - descender + 2 of the bold label font.
    static qreal minLineHeight();
    static QFont labelFont();
    static QFont valueFont();

    // Both rectangles move down by the row's height.
    static std::unique_ptr<LMInfoCell> divider(QRectF &labelRect, QRectF &infoRect);
    static std::unique_ptr<LMInfoCell> cell(const QString &label, const QString &info, QWidget *view,
                                            QRectF &labelRect, QRectF &infoRect, const QFont &font = valueFont());

    void draw(QPainter &painter) const;
    QRectF labelRect() const { return m_labelRect; }
    QRectF infoRect() const { return m_infoRect; }
    QString labelText() const { return m_label ? m_label->text() : QString(); }
    QString infoText() const { return m_info ? QString(m_info->text()).replace(QChar::LineSeparator, u'\n') : QString(); }
    // Lines the value wraps into.
    int infoLineCount() const { return m_info ? m_info->lineCount() : 0; }
    bool isDivider() const { return !m_label; }

private:
    std::unique_ptr<QTextLayout> m_label;
    std::unique_ptr<QTextLayout> m_info;
    QPointer<QWidget> m_view;
    QRectF m_labelRect;
    QRectF m_infoRect;
};

// The panel's rows for one info dictionary, rebuilt on every change; the
// window grows or shrinks so that every row fits.
class LMImageInfoView : public QWidget
{
    Q_OBJECT

public:
    explicit LMImageInfoView(QWidget *parent = nullptr);
    ~LMImageInfoView() override;

    QVariantMap infoDictionary() const { return m_infoDict; }
    void setInfoDictionary(const QVariantMap &info);
    // Keywords without empty entries, "_Name_" entries translated.
    QStringList keywords() const;
    QString keywordsString() const;
    void update();
    // The print changed: rows again when it is the one shown.
    void printInfoUpdate(const void *print);

    const std::vector<std::unique_ptr<LMInfoCell>> &cells() const { return m_cells; }
    // The value of the first row with the label's translation; empty when none.
    QString valueForLabel(const QString &labelKey) const;
    bool hasRow(const QString &labelKey) const;

    // The row texts, each alone so that they can be tested.
    static QString dateText(const QVariantMap &exif, const QVariantMap &meta);
    static QString sizeText(const QVariantMap &exif, const QVariantMap &meta);
    static QString exposureText(const QVariantMap &exif);
    static QString focalLengthText(const QVariantMap &exif);
    static bool showsTitle(const QString &caption, const QString &fileName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addPrintRows(QRectF &labelRect, QRectF &infoRect);
    void checkWindowFrameForRect(const QRectF &rect);

    QVariantMap m_infoDict;
    std::vector<std::unique_ptr<LMInfoCell>> m_cells;
    QPointer<QWidget> m_printView;
};
