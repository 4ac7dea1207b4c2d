#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The question whether the photo book editor saves the book automatically:
// a button with a tag above 0 turns autosave on, one with tag 0 leaves it
// off. Main thread.
class LMBookAutoSaveSheet : public QDialog
{
    Q_OBJECT
public:
    static constexpr int UseAutosaveTag = 1;
    static constexpr int NoAutosaveTag = 0;

    // intervalMinutes: said in the question.
    LMBookAutoSaveSheet(int intervalMinutes, QWidget *parent = nullptr);

    QPushButton *useButton() const { return m_useButton; }
    QPushButton *notNowButton() const { return m_notNowButton; }
    // The tag of the button that ended the question; NoAutosaveTag when closed otherwise.
    int clickedTag() const { return m_clickedTag; }

signals:
    void buttonClicked(int tag);

private:
    QPushButton *addButton(const QString &key, int tag);

    QPushButton *m_useButton = nullptr;
    QPushButton *m_notNowButton = nullptr;
    int m_clickedTag = NoAutosaveTag;
};
