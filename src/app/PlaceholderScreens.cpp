/*
 * Supplies simple grey panes for the product list, the editor, the image grid and the source list.
 * Each pane is made on first request and held by a QPointer, so one deleted along with its parent
 * is simply made again. Category changes go through updateText(), which rewrites the list pane's
 * text if that pane exists. The destructors delete just the panes that have no parent at that
 * moment.
 */
#include "app/PlaceholderScreens.h"

#include <QLayout>
#include <QPainter>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"

namespace {
QString localizedPlaceholderScreens(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

// Each placeholder view belongs to whichever pane shows it; deleting it at
// the end of the run is the screen's job only while no pane owns it.
void deleteUnowned(QWidget *view)
{
    // A view with a parent is deleted by that parent, so deleting it here as well would pull it
    // out from under its owner. A QPointer whose view is already gone arrives as null.
    if (view && !view->parent())
        delete view;
}
} // namespace

PlaceholderPane::PlaceholderPane(const QString &title, const QString &text, QWidget *parent)
    : QWidget(parent), m_title(title), m_text(text)
{
    setMinimumSize(120, 80);
}

void PlaceholderPane::setText(const QString &text)
{
    m_text = text;
    update();
}

void PlaceholderPane::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.8, 0.8, 0.8));
    // At the minimum size of 120 by 80 this leaves a frame of 72 by 32, and the text inside it is
    // 40 wide.
    const QRect area = rect().adjusted(24, 24, -24, -24);
    painter.setPen(QColor::fromRgbF(0.55, 0.55, 0.55));
    painter.drawRoundedRect(area, 10, 10);
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgbF(0.3, 0.3, 0.3));
    const QRect textArea = area.adjusted(16, 0, -16, 0);
    const int titleHeight = QFontMetrics(titleFont).height();
    const QString title = QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, textArea.width());
    // The title's box ends 4 pixels above the middle of the frame and the text begins 4 below it,
    // so the pair stays centred whatever the title font's height.
    painter.drawText(QRect(textArea.left(), area.center().y() - titleHeight - 4, textArea.width(), titleHeight),
                     Qt::AlignCenter, title);
    painter.setFont(font());
    painter.setPen(QColor::fromRgbF(0.4, 0.4, 0.4));
    painter.drawText(QRect(textArea.left(), area.center().y() + 4, textArea.width(), area.height() / 2 - 8),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
}

// --- Product lists ---

PlaceholderListDisplay::PlaceholderListDisplay(const QString &title, const QString &text)
    : m_title(title), m_text(text)
{
}

PlaceholderListDisplay::~PlaceholderListDisplay()
{
    deleteUnowned(m_view);
    deleteUnowned(m_editorView);
    deleteUnowned(m_sidePanel);
}

QWidget *PlaceholderListDisplay::editorView()
{
    if (!m_editorView)
        m_editorView = new PlaceholderPane(localizedPlaceholderScreens("Product editor"),
                                           localizedPlaceholderScreens("The pages of the chosen product will be designed here."));
    return m_editorView;
}

QWidget *PlaceholderListDisplay::editorSidePanelView()
{
    if (!m_sidePanel)
        m_sidePanel = new PlaceholderPane(localizedPlaceholderScreens("Layouts"),
                                          localizedPlaceholderScreens("Layouts and backgrounds for the product will be offered here."));
    return m_sidePanel;
}

QWidget *PlaceholderListDisplay::view()
{
    if (!m_view) {
        m_view = new PlaceholderPane(m_title, m_text);
        // Categories may have been set before the pane existed; updateText() skipped them then, so
        // they are brought in now.
        updateText();
    }
    return m_view;
}

void PlaceholderListDisplay::hide()
{
    m_hidden = true;
    if (m_view) {
        m_view->hide();
        // Without a parent the pane belongs to this object again, and the destructor deletes it
        // unless another pane has taken it by then.
        m_view->setParent(nullptr);
    }
}

void PlaceholderListDisplay::showListView(const QString &)
{
    // Only the flag changes here; placing and showing view() is left to the caller.
    m_hidden = false;
}

void PlaceholderListDisplay::setProductCategoryIdentifier(const QString &name)
{
    m_categories = QStringList{name};
    updateText();
}

void PlaceholderListDisplay::addProductCategoryIdentifier(const QString &name)
{
    // Names are kept in the order they come, and a name added twice is listed twice.
    m_categories.append(name);
    updateText();
}

void PlaceholderListDisplay::updateText()
{
    QStringList titles;
    // The identifiers serve as localisation keys, so the pane shows their translated titles.
    for (const QString &name : m_categories)
        titles << LMLocalizedString(name);
    if (m_view)
        m_view->setText(m_text + QStringLiteral("\n\n") + titles.join(QStringLiteral(", ")));
}

// --- Order wizard ---

// --- Image browser ---

PlaceholderImageGrid::PlaceholderImageGrid(const QString &title, const QString &text) : m_title(title), m_text(text)
{
}

PlaceholderImageGrid::~PlaceholderImageGrid()
{
    deleteUnowned(m_view);
}

QWidget *PlaceholderImageGrid::view()
{
    if (!m_view)
        m_view = new PlaceholderPane(m_title, m_text);
    return m_view;
}

void PlaceholderImageGrid::setNeedsDisplay()
{
    // A redraw request does not build the pane; one made later paints itself anyway.
    if (m_view)
        m_view->update();
}

PlaceholderImageDisplay::PlaceholderImageDisplay() = default;

PlaceholderImageDisplay::~PlaceholderImageDisplay()
{
    deleteUnowned(m_view);
}

void PlaceholderImageDisplay::displayOutlineViewInView(QWidget *container)
{
    if (!container)
        return;
    QWidget *list = sourceListView();
    // A container that already has a layout keeps it; adding a second one would be refused by Qt.
    // Since the list is one shared pane, addWidget() moves it here from any container that held it
    // before.
    if (!container->layout()) {
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    container->layout()->addWidget(list);
    list->show();
}

QWidget *PlaceholderImageDisplay::sourceListView()
{
    if (!m_view)
        m_view = new PlaceholderPane(localizedPlaceholderScreens("Picture sources"),
                                     localizedPlaceholderScreens("Photo libraries, folders, volumes and cameras will be listed here."));
    return m_view;
}
