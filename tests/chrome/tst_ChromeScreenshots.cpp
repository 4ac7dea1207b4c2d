/*
 * Builds windows out of the chrome widgets, waits until each is exposed and writes a picture of it
 * as a PNG file. Apart from a few preconditions nothing is compared, so the pictures are there to
 * be looked at. The fixture installs a shared text table before the first test and removes it
 * after the last. One test assembles a complete main window and changes its panes between shots,
 * another lays out control states with and without the edition's images, and the last grabs a
 * modal font sheet from inside its own event loop.
 */
#include <QtTest/QtTest>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "helpers/LMConfiguration.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/BRMainTabButton.h"
#include "chrome/BRImageButtonCell.h"
#include "chrome/LMBottomView.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMFontMappingCell.h"
#include "chrome/LMFontSheetController.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMImageButton.h"
#include "chrome/LMLimitingComboBox.h"
#include "chrome/LMLimitingTextField.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMMenuButton.h"
#include "chrome/LMPopUpButton.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "platform/Bundle.h"

namespace {
// A plain observable list, as the Preferences window binds one.
class ListHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
public:
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items)
    {
        // Stored before the signal goes out, so a listener that reads the property back gets the
        // new list. Setting an equal list emits too.
        m_items = items;
        emit itemsChanged();
    }
signals:
    void itemsChanged();

private:
    QVariantList m_items;
};

// The demo edition's English texts, as the running application shows them.
class BundleStrings : public LMConfiguration
{
public:
    // Fills the table once from the bundle's strings file. If the file can't be opened the table
    // stays empty, and each lookup then returns its own key.
    BundleStrings()
    {
        QFile file(Bundle::main().pathForResource(QStringLiteral("Localizable.strings"), {}, QStringLiteral("English.lproj")));
        if (!file.open(QIODevice::ReadOnly))
            return;
        // Matches pairs of the form "key" = "text"; with the key in group 1 and the text in group
        // 2. A backslash takes the next character with it, so an escaped quote doesn't end the
        // string. The backslashes themselves stay in the stored text.
        static const QRegularExpression line(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"\\s*=\\s*\"((?:[^\"\\\\]|\\\\.)*)\";"));
        for (auto it = line.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
            const auto match = it.next();
            // A key that occurs twice keeps its last text.
            m_texts.insert(match.captured(1), match.captured(2));
        }
    }
    // An unknown key comes back unchanged, so a missing translation shows up in the picture as its
    // key.
    QString localizedString(const QString &key) const override { return m_texts.value(key, key); }

private:
    QHash<QString, QString> m_texts;
};

class InfoDelegate : public LMTitleViewDelegate
{
public:
    bool willShowProductInfo() const override { return true; }
};

// Describes one tab in the form LMButtonsController takes as content. Size and offset are written
// as strings such as "{96, 52}"; the width of 96 is also what the tab bar in mainWindowChrome
// multiplies by its five tabs, so change both together.
QVariantMap tab(const QString &name, const QString &title, const QString &image)
{
    return {{"name", name}, {"title", title}, {"imageName", image}, {"size", "{96, 52}"},
            {"offsetPoint", "{0, 33}"}, {"font_bold", "yes"}, {"font_size", 11},
            {"font_color", QColor(0x3c, 0x41, 0x48)}, {"nogap", "yes"}};
}

// A picture-like thumbnail: sky, hills and a sun.
QImage thumbnail(int seed)
{
    QImage image(160, 100, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 100);
    // The seed moves the hue by 25 degrees a step: seeds 0 to 3 give 200, 225, 250 and 275. The
    // remainder keeps larger seeds inside the 0 to 359 that fromHsv accepts.
    sky.setColorAt(0, QColor::fromHsv((200 + seed * 25) % 360, 120, 240));
    sky.setColorAt(1, QColor::fromHsv((200 + seed * 25) % 360, 40, 255));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 140));
    // A higher seed moves the sun left, from x = 120 at seed 0 to x = 75 at seed 3, so the four
    // thumbnails are easy to tell apart.
    painter.drawEllipse(QPointF(120 - seed * 15, 30), 12, 12);
    painter.setBrush(QColor::fromHsv((100 + seed * 20) % 360, 150, 150));
    QPainterPath hills;
    hills.moveTo(0, 100);
    hills.cubicTo(40, 50 + seed * 5, 90, 90, 160, 60);
    // The outline stops at the lower right corner; filling closes it along the bottom edge.
    hills.lineTo(160, 100);
    painter.drawPath(hills);
    return image;
}

// Stacks a 20 pixel title header over the content, which gets all remaining height. The result has
// no parent, so the caller must place it somewhere. A delegate is passed on as a plain pointer and
// has to outlive the header.
QWidget *pane(const QString &title, QWidget *content, LMTitleViewDelegate *delegate = nullptr)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new LMResizableTitleView;
    header->setTitle(title);
    header->setDelegate(delegate);
    header->setFixedHeight(20);
    layout->addWidget(header);
    layout->addWidget(content, 1);
    return widget;
}
} // namespace

class tst_ChromeScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mainWindowChrome();
    void controlStates_data();
    void controlStates();
    void fontMappingSheet();

private:
    void save(QWidget *widget, const QString &name);
    QDir m_dir;
    // Owned here, while LMConfiguration is handed just the raw pointer. It must therefore be unset
    // there before this object goes away.
    std::unique_ptr<BundleStrings> m_strings;
    // A member, so that it outlives the headers which the tests build on their stack windows.
    InfoDelegate m_infoDelegate;
};

void tst_ChromeScreenshots::initTestCase()
{
    // The pictures go to a screenshots directory next to the one holding the test binary.
    m_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(m_dir.mkpath(QStringLiteral(".")));
    // One image stands for the whole set: without it the run stops here instead of writing
    // pictures drawn without the edition's images.
    QVERIFY2(!LMChromeImages::image(QStringLiteral("titlebg")).isNull(), "the demo edition's images are missing");
    m_strings = std::make_unique<BundleStrings>();
    LMConfiguration::setShared(m_strings.get());
}

void tst_ChromeScreenshots::cleanupTestCase()
{
    // Runs before the fixture, and with it m_strings, is destroyed, so the shared pointer doesn't
    // dangle.
    LMConfiguration::setShared(nullptr);
}

// Renders the widget into a file, replacing one of the same name. A failed QVERIFY in here marks
// the test as failed but returns from this helper alone, so the calling test carries on.
void tst_ChromeScreenshots::save(QWidget *widget, const QString &name)
{
    const QString path = m_dir.filePath(name + QStringLiteral(".png"));
    QVERIFY(widget->grab().save(path));
    qInfo().noquote() << "wrote" << path;
}

void tst_ChromeScreenshots::mainWindowChrome()
{
    QWidget window;
    window.resize(960, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Category tabs on the main bar.
    auto *toolbar = new LMDarkGradientView;
    toolbar->setFixedHeight(60);
    auto *toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(12, 4, 12, 4);
    LMButtonsController controller;
    controller.setContent({tab("prints", "Prints", "tab_prints"), tab("books", "Photo Books", "tab_books"),
                           tab("calendars", "Calendars", "tab_calendars"), tab("gifts", "Gifts", "tab_gifts"),
                           tab("cart", "Cart", "tab_cart")});
    auto *tabs = new LMButtonsView;
    // Five tabs of 96 pixels make 480; the factor has to follow the number of entries given to the
    // controller.
    tabs->setFixedSize(5 * 96, 52);
    tabs->setMain(true);
    tabs->bind(QStringLiteral("buttons"), &controller, "arrangedObjects");
    tabs->bind(QStringLiteral("selectionIndexes"), &controller, "selectionIndexes");
    // Set after the bindings, so the selection has to travel through the bound property to reach
    // the view.
    controller.setSelectionIndexes({1});
    toolbarLayout->addStretch();
    toolbarLayout->addWidget(tabs);
    toolbarLayout->addStretch();
    layout->addWidget(toolbar);

    // Three panes.
    auto *split = new LMSplitView;
    auto *sources = new BRBackgroundView;
    sources->setBackgroundColor(QColor(0xe8, 0xec, 0xf1));
    auto *sourcesLayout = new QVBoxLayout(sources);
    for (const char *name : {"Pictures", "Holidays 2026", "Family", "Camera"}) {
        auto *label = new QLabel(QString::fromLatin1(name));
        label->setStyleSheet(QStringLiteral("color: #2d3137; padding-left: 6px;"));
        sourcesLayout->addWidget(label);
    }
    sourcesLayout->addStretch();

    auto *list = new QListView;
    // The list is the model's parent, so both are deleted together; setModel alone doesn't take
    // ownership.
    auto *model = new QStandardItemModel(list);
    const char *products[] = {"Classic print 10 x 15", "Panorama print 10 x 30", "Poster 40 x 60", "Square print 13 x 13"};
    for (int i = 0; i < 4; ++i) {
        auto *item = new QStandardItem(QString::fromLatin1(products[i]));
        item->setData(thumbnail(i), Qt::DecorationRole);
        model->appendRow(item);
    }
    list->setModel(model);
    list->setItemDelegate(new BRImageButtonCell(list));
    // Lets the view measure one item and use that size for all, which fits because each row has a
    // thumbnail of 160 x 100.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setSpacing(0);
    // Selects the second row, so the picture shows a selected item next to unselected ones.
    list->setCurrentIndex(model->index(1, 0));

    auto *details = new LMDrawerGradientView;
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(14, 14, 14, 14);
    auto *format = new LMPopUpButton;
    format->addItems({QStringLiteral("Glossy paper"), QStringLiteral("Matte paper")});
    auto *count = new LMLimitingComboBox;
    count->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("10")});
    auto *caption = new LMLimitingTextField;
    caption->setMaxLength(30);
    caption->setPlaceholderText(QStringLiteral("Caption"));
    detailsLayout->addWidget(format);
    detailsLayout->addWidget(count);
    detailsLayout->addWidget(caption);
    detailsLayout->addStretch();

    split->resize(960, 480);
    QWidget *left = pane(QStringLiteral("Sources"), sources);
    QWidget *middle = pane(QStringLiteral("Products"), list, &m_infoDelegate);
    QWidget *right = pane(QStringLiteral("Options"), details);
    // The widths add up to 200 + 520 + 238 = 958, which leaves 2 of the 960 pixels for the two
    // dividers.
    left->resize(200, 480);
    middle->resize(520, 480);
    right->resize(238, 480);
    split->addSubview(left);
    split->addSubview(middle);
    split->addSubview(right);
    // The split view takes what the bars leave: 600 - 60 - 44 = 496 pixels, not the 480 it was
    // given above.
    layout->addWidget(split, 1);

    // Bottom bar with the three-slice buttons.
    auto *bottom = new LMBottomView;
    bottom->setFixedHeight(44);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(12, 8, 12, 8);
    // No spacing, because the left and right button halves must touch to read as one control. The
    // gap after the menu button is added by hand.
    bottomLayout->setSpacing(0);
    auto *menu = new LMMenuButton;
    menu->setText(QStringLiteral("Sort"));
    bottomLayout->addWidget(menu);
    bottomLayout->addSpacing(8);
    auto *zoomOut = new LMMainLeftButton;
    zoomOut->setText(QStringLiteral("Smaller"));
    zoomOut->setFixedSize(80, 28);
    auto *zoomIn = new LMMainRightButton;
    zoomIn->setText(QStringLiteral("Larger"));
    zoomIn->setFixedSize(80, 28);
    bottomLayout->addWidget(zoomOut);
    bottomLayout->addWidget(zoomIn);
    bottomLayout->addStretch();
    auto *add = new LMMainButton;
    add->setText(QStringLiteral("Add to Cart"));
    add->setFixedSize(120, 28);
    bottomLayout->addWidget(add);
    layout->addWidget(bottom);

    window.show();
    // Grabbing waits until the window is on screen, when its layouts have been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    save(&window, QStringLiteral("chrome_main_window"));

    // The first pane collapsed: the middle header shows its left handle.
    split->toggleView(left, false);
    save(&window, QStringLiteral("chrome_main_window_collapsed"));
    // A second toggle opens the pane again, so that the next picture differs from the first by the
    // hidden pane alone.
    split->toggleView(left, false);

    // The pane hidden and a stacked split view with a handle and a title.
    split->hideView(right);
    save(&window, QStringLiteral("chrome_main_window_hidden_pane"));
    split->showView(right);

    LMSplitView stacked;
    stacked.setVertical(false);
    stacked.resize(400, 260);
    // The divider lies flat in a stacked view, so the handle image is turned by a quarter.
    stacked.setImage(LMChromeImages::image(QStringLiteral("ui_action_drag")).transformed(QTransform().rotate(90)));
    auto *top = new LMGradientView;
    top->resize(400, 120);
    auto *lower = new BRBackgroundView;
    lower->setBackgroundColor(QColor(0xf6, 0xf7, 0xf9));
    // Whatever the divider's thickness, both views and the divider fill the 260 pixels exactly; a
    // thickness of 10, for instance, would leave 130 here.
    lower->resize(400, 260 - 120 - stacked.dividerThickness());
    stacked.addSubview(top);
    stacked.addSubview(lower);
    stacked.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stacked));
    save(&stacked, QStringLiteral("chrome_split_stacked"));
}

// Runs the same window twice, with the edition's images and without them. Each row has its own
// file name, or the second picture would overwrite the first.
void tst_ChromeScreenshots::controlStates_data()
{
    QTest::addColumn<bool>("withImages");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("edition images") << true << QStringLiteral("chrome_controls");
    QTest::newRow("drawn without images") << false << QStringLiteral("chrome_controls_fallback");
}

void tst_ChromeScreenshots::controlStates()
{
    QFETCH(bool, withImages);
    QFETCH(QString, fileName);
    QTemporaryDir emptyEdition;
    // Read before the switch below, as it is what the guard puts back.
    const QString editionPath = Bundle::main().bundlePath();
    if (!withImages) {
        Bundle::setMainBundlePath(emptyEdition.path());
        // Images loaded earlier would still come from the cache, so changing the path alone
        // wouldn't bring out the drawing without images.
        LMChromeImages::clearCache();
    }
    // Also runs when a check returns early, so later tests find the real edition again. Being
    // declared before the window, it acts after the window is destroyed, and the temporary
    // directory is removed last of all.
    auto restore = qScopeGuard([&] {
        Bundle::setMainBundlePath(editionPath);
        LMChromeImages::clearCache();
    });

    BRBackgroundView window;
    window.setBackgroundColor(QColor(0xec, 0xee, 0xf1));
    window.resize(760, 660);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    int row = 0;
    // Captures row by reference, so a label lands in whichever row is current when it is called.
    // Each group below therefore calls it first, adds its controls and then increments row.
    auto caption = [&](const QString &text) {
        auto *label = new QLabel(text);
        label->setStyleSheet(QStringLiteral("color: #4a4f57;"));
        grid->addWidget(label, row, 0);
    };

    caption(QStringLiteral("Tabs / header"));
    auto *tabs = new QWidget;
    auto *tabsLayout = new QHBoxLayout(tabs);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(0);
    for (int i = 0; i < 2; ++i) {
        auto *tabButton = new BRMainTabButton;
        tabButton->setImageName(QStringLiteral("tab_prints"));
        tabButton->setText(i ? QStringLiteral("Selected") : QStringLiteral("Normal"));
        tabButton->setOffsetPoint(QPointF(0, 33));
        tabButton->setFixedSize(96, 52);
        // The second of the two buttons is the active one, matching its text.
        tabButton->setActive(i == 1);
        tabsLayout->addWidget(tabButton);
    }
    auto *header = new LMResizableTitleView;
    header->setTitle(QStringLiteral("Products"));
    header->setDelegate(&m_infoDelegate);
    header->setFixedSize(260, 20);
    tabsLayout->addSpacing(16);
    tabsLayout->addWidget(header, 0, Qt::AlignVCenter);
    tabsLayout->addStretch();
    // Spans columns 1 to 4, since column 0 holds the captions.
    grid->addWidget(tabs, row, 1, 1, 4);
    ++row;
    caption(QStringLiteral("Gradient button"));
    const char *states[] = {"Normal", "Pressed", "Disabled"};
    for (int i = 0; i < 3; ++i) {
        auto *button = new LMGradientButton;
        button->setText(QString::fromLatin1(states[i]));
        button->setFixedSize(110, 22);
        // Sets the pressed look without a mouse. Index 0 stays normal, 1 is down and 2 is
        // disabled, and i + 1 skips the caption column.
        button->setDown(i == 1);
        button->setEnabled(i != 2);
        grid->addWidget(button, row, i + 1);
    }
    ++row;
    caption(QStringLiteral("Main button"));
    for (int i = 0; i < 3; ++i) {
        auto *button = new LMMainButton;
        button->setText(QString::fromLatin1(states[i]));
        button->setFixedSize(110, 28);
        button->setDown(i == 1);
        button->setEnabled(i != 2);
        grid->addWidget(button, row, i + 1);
    }
    ++row;
    caption(QStringLiteral("Small main / joined"));
    auto *small = new LMMainButton;
    small->setText(QStringLiteral("Small"));
    // Six pixels lower than the main buttons in the row above, to show the same class at a second
    // height.
    small->setFixedSize(110, 22);
    grid->addWidget(small, row, 1);
    auto *pair = new QWidget;
    auto *pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(0);
    auto *leftHalf = new LMMainLeftButton;
    leftHalf->setText(QStringLiteral("Left"));
    leftHalf->setFixedSize(70, 28);
    auto *rightHalf = new LMMainRightButton;
    rightHalf->setText(QStringLiteral("Right"));
    rightHalf->setFixedSize(70, 28);
    pairLayout->addWidget(leftHalf);
    pairLayout->addWidget(rightHalf);
    pairLayout->addStretch();
    // Starts next to the small button and spans columns 2 to 4; the stretch inside keeps the
    // halves together at the left.
    grid->addWidget(pair, row, 2, 1, 3);
    ++row;
    caption(QStringLiteral("Pop-up button"));
    auto *popup = new LMPopUpButton;
    popup->addItems({QStringLiteral("A4 portrait"), QStringLiteral("A3 landscape")});
    grid->addWidget(popup, row, 1);
    auto *popupDisabled = new LMPopUpButton;
    popupDisabled->addItem(QStringLiteral("Disabled"));
    popupDisabled->setEnabled(false);
    grid->addWidget(popupDisabled, row, 2);
    ++row;
    caption(QStringLiteral("Text field / count"));
    auto *field = new LMLimitingTextField;
    field->setMaxLength(20);
    field->setText(QStringLiteral("Summer 2026"));
    grid->addWidget(field, row, 1);
    auto *count = new LMLimitingComboBox;
    count->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")});
    grid->addWidget(count, row, 2);
    auto *image = new LMImageButton;
    // Looked up after the bundle switch, so in the second data row it comes from the empty
    // edition.
    image->setImage(LMChromeImages::image(QStringLiteral("ui_list_open")));
    image->setFixedSize(40, 24);
    grid->addWidget(image, row, 3);
    ++row;
    caption(QStringLiteral("Plain buttons"));
    // These entries leave out the image, size and font keys that tab() supplies, so the view has
    // to do with names and titles. One has an altTitle as well.
    QVariantList plain{QVariantMap{{"name", "prints"}, {"title", "Prints"}},
                       QVariantMap{{"name", "books"}, {"title", "Photo Books"}},
                       QVariantMap{{"name", "cart"}, {"title", "Cart"}},
                       QVariantMap{{"name", "gifts"}, {"title", "Gifts"}, {"altTitle", "Gifts & more"}}};
    LMButtonsController plainController;
    plainController.setContent(plain);
    auto *row2 = new LMButtonsView;
    row2->setMinimumSize(480, 40);
    row2->resize(480, 40);
    row2->setMain(false);
    // Only the buttons are bound here, and no selection is set, unlike the tabs in
    // mainWindowChrome.
    row2->bind(QStringLiteral("buttons"), &plainController, "arrangedObjects");
    grid->addWidget(row2, row, 1, 1, 4);
    ++row;
    caption(QStringLiteral("Check box list"));
    // Covers three kinds of entry: a plain one, a child with a description, and one whose enabled
    // value is false.
    QVariantList checks{QVariantMap{{"title", "Show prices"}, {"enabled", true}},
                        QVariantMap{{"title", "Warn on low resolution"}, {"child", "yes"}, {"enabled", true},
                                    {"description", "Shows a mark on pictures too small for their format."}},
                        QVariantMap{{"title", "Automatic updates"}, {"enabled", false}}};
    ListHolder checkHolder;
    // The list is filled before the view binds to it, so the entries are there from the start and
    // no later change is needed.
    checkHolder.setItems(checks);
    auto *list = new LMButtonsView;
    list->setFixedWidth(340);
    list->resize(340, 60);
    list->setDisplayMode(LMButtonsView::CheckBoxList);
    list->bind(QStringLiteral("buttons"), &checkHolder, "items");
    // Must follow the binding: it takes the height the view has once its entries are in, and keeps
    // the grid from squeezing the list below that.
    list->setMinimumHeight(list->height());
    grid->addWidget(list, row, 1, 1, 4);
    ++row;
    caption(QStringLiteral("Bars"));
    auto *bars = new QWidget;
    auto *barsLayout = new QVBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    barsLayout->setSpacing(6);
    auto *smallBar = new LMGradientView;
    // The same gradient view is drawn at 24 and at 40 pixels, so both heights can be compared in
    // one picture.
    smallBar->setFixedHeight(24);
    auto *bigBar = new LMGradientView;
    bigBar->setFixedHeight(40);
    auto *bordered = new BRBackgroundView;
    bordered->setDrawsBorder(true);
    bordered->setBackgroundColor(QColor(0xfa, 0xfb, 0xfc));
    bordered->setFixedHeight(30);
    barsLayout->addWidget(smallBar);
    barsLayout->addWidget(bigBar);
    barsLayout->addWidget(bordered);
    grid->addWidget(bars, row, 1, 1, 4);
    // An empty row below the last one takes the spare height, and column 4 the spare width, so the
    // controls aren't pulled apart. With the bars in row 8, the stretch goes to row 9.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(4, 1);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    save(&window, fileName);
}

void tst_ChromeScreenshots::fontMappingSheet()
{
    // Offers a fixed list of two fonts, so the choices in the sheet don't depend on what the
    // machine has installed. The function captures nothing and can outlive this test.
    LMFontSheetController::setAvailableFontsProvider([] {
        return QVariantList{QVariantMap{{"name", "DejaVu Serif"}, {"NSFont", QFont(QStringLiteral("DejaVu Serif"))}},
                            QVariantMap{{"name", "DejaVu Sans"}, {"NSFont", QFont(QStringLiteral("DejaVu Sans"))}}};
    });
    QWidget window;
    window.resize(700, 500);
    window.show();
    LMFontSheetController controller;
    // Has to be queued before the sheet opens, because showReplacementSheet returns only once the
    // sheet is closed. The timer fires in the sheet's own event loop, takes the picture and clicks
    // OK, which lets the call below return. The captured controller is still alive at that point.
    QTimer::singleShot(0, this, [&] {
        QWidget *sheet = controller.window();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        save(sheet, QStringLiteral("chrome_font_sheet"));
        controller.okButtonClicked();
    });
    // Names two fonts that aren't in the provider's list, so the sheet has two rows to fill.
    controller.showReplacementSheet(&window, {QStringLiteral("Gone Sans Bold"), QStringLiteral("Lost Script")});
    // Confirming with OK must leave a result behind.
    QVERIFY(controller.replacedFonts().has_value());
}

QTEST_MAIN(tst_ChromeScreenshots)
#include "tst_ChromeScreenshots.moc"
