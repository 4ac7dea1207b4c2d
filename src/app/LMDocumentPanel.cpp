/*
 * A file dialog that handles folders with certain suffixes as single documents. A choice arrives
 * by two ways: accept() for the dialog's own button, and eventFilter() for a double click or
 * Return in one of its views. Both test the path with isPackage() and end in choosePackage(),
 * which stores it and closes the dialog; other paths go on to the normal QFileDialog handling.
 */
#include "app/LMDocumentPanel.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"

LMDocumentPanel::LMDocumentPanel(QWidget *parent, const QString &title, const QStringList &types, Mode mode)
    : QFileDialog(parent, title), m_types(types), m_icons(types), m_mode(mode)
{
    setIconProvider(&m_icons);
    // Our own panel: the desktop's would walk into package folders.
    setOption(QFileDialog::DontUseNativeDialog);
    QStringList patterns;
    for (const QString &type : types)
        patterns << QStringLiteral("*.") + type;
    // Types "pbf" and "vkt" become the filter "*.pbf *.vkt".
    setNameFilter(patterns.join(u' '));
    if (mode == Save) {
        setAcceptMode(QFileDialog::AcceptSave);
        setDefaultSuffix(types.value(0));
    } else {
        setFileMode(QFileDialog::ExistingFile);
    }
    // Must follow the switch to the non-native dialog, since only views that exist by now get the
    // filter.
    watchViews();
}

bool LMPackageIconProvider::isPackage(const QFileInfo &info) const
{
    // The suffix is lowered before the lookup, so the types must be lower case and without a dot:
    // a folder "Trip.PBF" matches "pbf", a plain file of that name does not.
    return info.isDir() && m_types.contains(info.suffix().toLower());
}

QIcon LMPackageIconProvider::icon(const QFileInfo &info) const
{
    return isPackage(info) ? QFileIconProvider::icon(QFileIconProvider::File) : QFileIconProvider::icon(info);
}

QString LMPackageIconProvider::type(const QFileInfo &info) const
{
    // Only the suffix counts here, so a plain file with a listed suffix gets the document label
    // too.
    if (!m_types.contains(info.suffix().toLower()))
        return QFileIconProvider::type(info);
    const QString suffix = info.suffix().toLower();
    return LMLocalizedString(suffix.startsWith(QLatin1String("vkt")) ? QStringLiteral("Shopping Cart")
                                                                     : QStringLiteral("Photo book"));
}

bool LMDocumentPanel::isPackage(const QString &path) const
{
    const QFileInfo info(path);
    return info.isDir() && m_types.contains(info.suffix().toLower());
}

void LMDocumentPanel::accept()
{
    // Empty when nothing is selected, which is no package and so goes to the base class.
    const QString path = selectedFiles().value(0);
    if (isPackage(path) && choosePackage(path))
        return;
    // Reached when the replacement was declined; going on to QFileDialog::accept() would enter the
    // folder.
    if (isPackage(path))
        return;
    QFileDialog::accept();
    // The base class may return with the dialog still open, for example after entering a folder,
    // so the path is kept only once it has really closed.
    if (result() == QDialog::Accepted)
        m_chosen = selectedFiles().value(0);
}

// Whether the panel ended with the package; a save that is not to replace it stays open.
bool LMDocumentPanel::choosePackage(const QString &path)
{
    if (m_mode == Save) {
        const int answer = LMRunAlertPanel(LMLocalizedString(QStringLiteral("Replace Document")),
                                           QStringLiteral("docReplacePackageMsg"),
                                           LMLocalizedString(QStringLiteral("Replace")),
                                           LMLocalizedString(QStringLiteral("Cancel")), {},
                                           QVariant(QFileInfo(path).fileName()));
        if (answer != LMAlertDefaultReturn)
            return false;
    }
    m_chosen = path;
    // Skips QFileDialog::accept(), which would open the folder instead of ending the dialog.
    QDialog::accept();
    return true;
}

void LMDocumentPanel::watchViews()
{
    for (QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
        view->installEventFilter(this);
        // Key presses reach the view, mouse events its viewport, so both need the filter.
        view->viewport()->installEventFilter(this);
    }
}

QString LMDocumentPanel::pathAt(QAbstractItemView *, const QModelIndex &index) const
{
    return index.isValid() ? index.data(QFileSystemModel::FilePathRole).toString() : QString();
}

bool LMDocumentPanel::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *view = nullptr;
    QString path;
    if (event->type() == QEvent::MouseButtonDblClick) {
        view = qobject_cast<QAbstractItemView *>(watched->parent());
        // A double click on empty space gives an invalid index, hence an empty path, and is passed
        // on below.
        if (view && view->viewport() == watched)
            path = pathAt(view, view->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()));
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        view = qobject_cast<QAbstractItemView *>(watched);
        if (view && (key == Qt::Key_Return || key == Qt::Key_Enter))
            path = pathAt(view, view->currentIndex());
    }
    if (path.isEmpty() || !isPackage(path))
        return QFileDialog::eventFilter(watched, event);
    // A package is opened (or saved over) as one document, never entered.
    selectFile(path);
    if (!choosePackage(path))
        event->accept();
    // Swallows the event even after a declined replacement; otherwise the view would activate the
    // item and enter the folder.
    return true;
}
