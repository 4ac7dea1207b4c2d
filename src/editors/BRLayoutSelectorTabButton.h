#pragma once

#include <QAbstractButton>

// A drawer tab of the book editor's side panel: three pictures (caps and a
// stretched middle) chosen by its state, its title bold and white when on,
// grey when off. Checkable; the panel sets the states. Main thread.
class BRLayoutSelectorTabButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit BRLayoutSelectorTabButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    // The picture names of a state, left cap, middle and right cap.
    static QStringList pieceNames(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
};
