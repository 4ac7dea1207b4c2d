#pragma once

#include "layouts/LMAutoFillController.h"

class AppController;

// The browser's pictures as auto fill takes them: the events grid's
// selection while events show, else the picture grid's, and every picture
// of the picture grid when nothing is selected. Registered for as long as
// the application controller lives. Main thread.
class AppAutoFillPictures : public LMAutoFillPictureSource
{
public:
    explicit AppAutoFillPictures(const AppController &app);
    ~AppAutoFillPictures() override;

    QList<std::shared_ptr<BRImage>> picturesForAutoFill() const override;

private:
    const AppController &m_app;
};
