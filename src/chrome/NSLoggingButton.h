#pragma once

#include <QPushButton>

// A push button that writes a console line whenever its enabled state is set.
class NSLoggingButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    void setEnabled(bool enabled);
};
