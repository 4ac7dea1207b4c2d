#pragma once

#include <QtTest>

#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollArea>

#include "renderer/RendererTestSupport.h"

#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPictureElement.h"
#include "designview/BRDView.h"
#include "helpers/LMLog.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMInfoPanel.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace designviewtest {

// A cover spread of 200 × 100 mm (covers are not squeezed towards the
// binding), its one double side holding the content: in a 400 × 200 view a
// millimetre is 2 points and the design's origin is the view's.
inline BRDElementPtr coverSpread(const QString &content)
{
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100" tag="4">%1</print_def></page_def>)")
                               .arg(content)
                               .toUtf8();
    BRDElementPtr page = renderertest::design(xml);
    if (auto cover = std::dynamic_pointer_cast<BRDPageElement>(page))
        cover->setIsCover(true);
    return page;
}

// A picture frame by its rectangle in millimetres, with a picture file when given.
inline QString frameXml(const QRectF &mm, const QString &picture = {})
{
    const QString file = picture.isEmpty() ? QString() : QStringLiteral("<file filename=\"%1\"/>").arg(picture);
    return QStringLiteral(R"(<picture_def client_h_center="%1" client_v_center="%2" client_h_size="%3" client_v_size="%4"><photo_def client_h_center="%5" client_v_center="%6" client_h_size="%3" client_v_size="%4">%7</photo_def></picture_def>)")
        .arg(mm.center().x())
        .arg(mm.center().y())
        .arg(mm.width())
        .arg(mm.height())
        .arg(mm.width() / 2.0)
        .arg(mm.height() / 2.0)
        .arg(file);
}

inline QString labelXml(const QRectF &mm, const QString &text)
{
    return QStringLiteral(R"(<label_def client_h_center="%1" client_v_center="%2" client_h_size="%3" client_v_size="%4"><font name="DejaVu Sans" size="12" alignment="3" style="0" color="$000000"/><text><paragraph value="%5"/></text></label_def>)")
        .arg(mm.center().x())
        .arg(mm.center().y())
        .arg(mm.width())
        .arg(mm.height())
        .arg(text);
}

inline BRDElementList framesOf(const BRDElementPtr &root)
{
    return root->childrenWithType(BRDElement::PictureType, true);
}

// The element's rectangle in millimetres in its parent's frame.
inline QRectF mmRect(const BRDElementPtr &element)
{
    return element->frame();
}

// Every call of the view to its controller, one line each, with the
// elements by the names the test gives them.
class RecordingDelegate : public BRDViewDelegate
{
public:
    QString className() const override { return QStringLiteral("RecordingDelegate"); }
    bool answersSelectedProduct() const override { return product != nullptr; }
    std::shared_ptr<BRProduct> selectedProduct() const override { return product; }

    bool shouldSelectElement(BRDView &, const BRDElementPtr &element) override
    {
        log << QStringLiteral("shouldSelectElement %1").arg(name(element));
        return selects;
    }
    void doubleClickedElement(BRDView &, const BRDElementPtr &element) override
    {
        log << QStringLiteral("doubleClickedElement %1").arg(name(element));
    }
    void clickedIndicatorForElement(BRDView &, const BRDElementPtr &element) override
    {
        log << QStringLiteral("clickedIndicatorForElement %1").arg(name(element));
    }
    bool shouldManipulateElement(BRDView &, const BRDElementPtr &element, int knob) override
    {
        log << QStringLiteral("shouldManipulateElement %1 %2").arg(name(element)).arg(knob);
        return manipulates;
    }
    void didSelectElement(BRDView &, const BRDElementPtr &element, bool allows, bool dragging) override
    {
        log << QStringLiteral("didSelectElement %1 %2 %3").arg(name(element)).arg(allows).arg(dragging);
    }
    void willManipulateElement(BRDView &, const BRDElementPtr &element, int knob) override
    {
        log << QStringLiteral("willManipulateElement %1 %2").arg(name(element)).arg(knob);
    }
    void didManipulateElement(BRDView &, const BRDElementPtr &element) override
    {
        log << QStringLiteral("didManipulateElement %1").arg(name(element));
    }
    bool receivedPasteboard(BRDView &, const QMimeData *) override
    {
        log << QStringLiteral("receivedPasteboard");
        return true;
    }

    QString name(const BRDElementPtr &element) const
    {
        if (!element)
            return QStringLiteral("nil");
        return names.value(element.get(), element->typeName());
    }

    QHash<const BRDElement *, QString> names;
    QStringList log;
    bool selects = true;
    bool manipulates = true;
    std::shared_ptr<BRProduct> product;
};

// The areas painted: the regions of every paint event of a widget.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
    QRegion painted() const
    {
        QRegion all;
        for (const QRegion &region : regions)
            all += region;
        return all;
    }
    QList<QRegion> regions;
};

// Lets the picture loader finish what it was asked and stops its workers,
// so that none runs while the test program ends.
inline bool stopPictureLoading()
{
    BRImageLoadingSystem *loader = BRImageLoadingSystem::sharedLoadingSystem();
    if (!loader->waitUntilIdle(20000))
        return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (loader->stopWorkers(std::chrono::milliseconds(100)))
            return true;
        QCoreApplication::processEvents();
    }
    return false;
}

// The notifications of one name posted while it lives, by their objects and user infos.
class NotificationLog
{
public:
    explicit NotificationLog(const QString &name)
    {
        m_token = NotificationCenter::defaultCenter()->addObserver(nullptr, name, [this](const Notification &note) {
            objects.append(note.object);
            userInfos.append(note.userInfo);
        });
    }
    ~NotificationLog() { NotificationCenter::defaultCenter()->removeObserver(m_token); }
    QList<const void *> objects;
    QList<QVariantMap> userInfos;

private:
    int m_token = 0;
};

// A design view in a scroll area whose visible area is 400 × 200 points,
// shown offscreen and drawn once, so that the renderer knows its scale.
class ViewHarness
{
public:
    // The view may be a subclass of the test's own; the scroll area takes it over.
    explicit ViewHarness(const BRDElementPtr &root, QSize visible = {400, 200}, bool scrollBars = false,
                         BRDView *ownView = nullptr)
    {
        // The scroll area and, below it, a field the focus can move on to.
        window.resize(visible.width(), visible.height() + 40);
        area.setParent(&window);
        after.setParent(&window);
        after.setGeometry(0, visible.height() + 10, visible.width(), 24);
        area.setFrameShape(QFrame::NoFrame);
        if (!scrollBars) {
            area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        area.resize(visible);
        view = ownView ? ownView : new BRDView;
        view->resize(visible);
        area.setWidget(view);
        area.setFocusPolicy(Qt::NoFocus);
        QWidget::setTabOrder(view, &after);
        view->setDelegate(&delegate);
        view->setRootElement(root);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the view's window was not shown");
        QApplication::setActiveWindow(&window);
        view->setFocus();
        view->repaint();
        QCoreApplication::processEvents();
    }

    QPoint at(QPointF point) const { return point.toPoint(); }

    void press(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(view, Qt::LeftButton, modifiers, at(point));
    }
    // A move with the left button held, as the platform sends it while the user drags.
    void moveTo(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        QMouseEvent move(QEvent::MouseMove, point, view->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(view, &move);
    }
    void release(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseRelease(view, Qt::LeftButton, modifiers, at(point));
    }
    // Press, moves in steps of at most stepLength points, release.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}, double stepLength = 5.0)
    {
        press(from, modifiers);
        const QPointF delta = to - from;
        const int steps = std::max(1, int(std::ceil(std::max(std::abs(delta.x()), std::abs(delta.y())) / stepLength)));
        for (int i = 1; i <= steps; ++i)
            moveTo(from + delta * (double(i) / steps), modifiers);
        release(to, modifiers);
    }
    void click(QPointF point, Qt::KeyboardModifiers modifiers = {})
    {
        press(point, modifiers);
        release(point, modifiers);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false, const QString &text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(view, &release);
    }
    QImage grab()
    {
        return view->grab().toImage();
    }
    // The scroll area as the customer sees it.
    QImage grabArea()
    {
        QCoreApplication::processEvents();
        return area.grab().toImage();
    }
    // Where a point of the design's rectangles shows: through the printed side's squeeze.
    QPointF shown(QPointF point) const
    {
        const std::optional<QTransform> print = view->manipulator()->printTransform();
        return print ? print->map(point) : point;
    }
    QRectF rectOf(const BRDElementPtr &element) const
    {
        return view->renderer()->drawingRectForElement(*element, view->rootElement().get(), *view);
    }
    // The point nearest the element's centre where the pointer finds it.
    QPointF visiblePointOf(const BRDElementPtr &element) const
    {
        const QRectF rect = rectOf(element);
        QPointF best;
        double distance = std::numeric_limits<double>::max();
        for (double y = rect.top() + 2; y < rect.bottom(); y += 4) {
            for (double x = rect.left() + 2; x < rect.right(); x += 4) {
                const double d = QLineF(QPointF(x, y), rect.center()).length();
                if (d < distance && view->renderer()->elementUnderPoint(shown({x, y}), *view) == element) {
                    best = shown({x, y});
                    distance = d;
                }
            }
        }
        return best;
    }

    QWidget window;
    QScrollArea area;
    QLineEdit after;
    BRDView *view = nullptr;
    RecordingDelegate delegate;
};

// An edition of its own whose information list holds the given keys; the
// settings store reads it afresh, and forgets it again when it goes.
class EditionKeys
{
public:
    explicit EditionKeys(const QVariantMap &keys)
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        info.insert(keys);
        testsupport::writeFile(m_dir.path() + QStringLiteral("/Edition/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(m_dir.path() + QStringLiteral("/Edition/Contents/Resources"));
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Edition"));
        BRPreferences::resetForTests();
    }
    ~EditionKeys()
    {
        Bundle::setMainBundlePath(m_oldBundle);
        BRPreferences::resetForTests();
    }

private:
    QTemporaryDir m_dir;
    QString m_oldBundle;
};

// Log lines at every level up to DEBUG written while it lives, read from
// the log file (the console's capture could be read only once).
class LogCapture
{
public:
    LogCapture()
    {
        LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
        m_start = QFileInfo(LMLog::logFilePath()).size();
        LMLog::sharedLogger()->setLogToFile(true);
    }
    ~LogCapture()
    {
        LMLog::sharedLogger()->setLogToFile(false);
        LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
    }
    QStringList lines() const
    {
        QFile file(LMLog::logFilePath());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_start))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n');
    }
    // The lines that hold the text.
    QStringList linesWith(const QString &text) const { return lines().filter(text); }

private:
    qint64 m_start = 0;
};

// The information panel's calls, without a window.
class RecordingPanel : public LMInfoPanel
{
public:
    RecordingPanel() { registerPanel(this); }
    ~RecordingPanel() override { registerPanel(nullptr); }
    bool isVisible() const override { return visible; }
    QSize windowSize() const override { return {250, 260}; }
    void moveWindowTo(const QPoint &topLeft) override { placedAt.append(topLeft); }
    void showWindowForSender(LMInfoDataSource *sender) override
    {
        visible = true;
        QStringList paths;
        if (sender) {
            for (LMInfo *object : sender->selectedObjects()) {
                const auto *image = dynamic_cast<BRImage *>(object);
                paths << (image ? image->path() : QStringLiteral("?"));
            }
        }
        shown.append(paths);
    }
    void orderOut() override { visible = false; }

    bool visible = false;
    QList<QPoint> placedAt;
    QList<QStringList> shown;
};

} // namespace designviewtest
