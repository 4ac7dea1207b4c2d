#pragma once

#include <QFileDialog>
#include <QFileIconProvider>
#include <QStringList>

class QAbstractItemView;

// The open and save panels of the two document kinds. Book and cart
// packages are folders ("*.pbf", "*.tms_pb", "*.vkt", "*.vktp"); the panels
// treat such a folder as one document: the open panel chooses it when it is
// selected and opened or double-clicked, never enters it, and the save
// panel asks once before replacing it instead of walking into it. Main thread.
// Shows package folders as the documents they are.
class LMPackageIconProvider : public QFileIconProvider
{
public:
    explicit LMPackageIconProvider(QStringList types) : m_types(std::move(types)) {}
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
    using QFileIconProvider::icon;

private:
    bool isPackage(const QFileInfo &info) const;
    QStringList m_types;
};

class LMDocumentPanel : public QFileDialog
{
    Q_OBJECT

public:
    enum Mode { Open, Save };
    LMDocumentPanel(QWidget *parent, const QString &title, const QStringList &types, Mode mode);

    // The chosen document once the panel was accepted.
    QString chosenPath() const { return m_chosen; }
    bool isPackage(const QString &path) const;
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchViews();
    bool choosePackage(const QString &path);
    QString pathAt(QAbstractItemView *view, const QModelIndex &index) const;

    QStringList m_types;
    LMPackageIconProvider m_icons;
    Mode m_mode;
    QString m_chosen;
};
