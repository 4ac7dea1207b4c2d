#pragma once

#include <QObject>
#include <QVariantList>

// The second product editor's pages and the one page shown: the editor's
// "pages" as content, one selected entry. Setting new content selects the
// first page. Main thread only.
class LMProductPagesController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(int selectionIndex READ selectionIndex WRITE setSelectionIndex NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList selectedObjects READ selectedObjects NOTIFY selectionChanged)
public:
    using QObject::QObject;

    QVariantList content() const { return m_content; }
    void setContent(const QVariantList &content)
    {
        m_content = content;
        m_selection = content.isEmpty() ? -1 : 0;
        emit contentChanged();
        emit selectionChanged();
    }
    int selectionIndex() const { return m_selection; }
    void setSelectionIndex(int index)
    {
        const int selection = index >= 0 && index < m_content.size() ? index : -1;
        if (selection == m_selection)
            return;
        m_selection = selection;
        emit selectionChanged();
    }
    QVariantList selectedObjects() const
    {
        return m_selection >= 0 ? QVariantList{m_content.at(m_selection)} : QVariantList();
    }

signals:
    void contentChanged();
    void selectionChanged();

private:
    QVariantList m_content;
    int m_selection = -1;
};
