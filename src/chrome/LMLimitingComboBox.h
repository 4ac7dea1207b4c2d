#pragma once

#include <QComboBox>

#include <optional>

// An editable combo box that takes whole numbers only: the first character
// must start a number of at least 1, later ones at least 0, and deletions
// always pass. Main thread only.
class LMLimitingComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit LMLimitingComboBox(QWidget *parent = nullptr);

    // Whether replacement may go in at location (no replacement: attributes only).
    static bool shouldChangeTextInRange(int location, const std::optional<QString> &replacement);
};
