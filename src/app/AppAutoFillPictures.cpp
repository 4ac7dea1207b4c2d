/*
 * Registers itself as the shared auto fill source on construction and reads the browser's grids
 * afresh on each request, so it holds no picture list of its own.
 */
#include "app/AppAutoFillPictures.h"

#include "app/AppController.h"
#include "browser/BRImageView.h"

namespace {
QList<std::shared_ptr<BRImage>> listOfAutoFillPictures(const std::vector<std::shared_ptr<BRImage>> &images)
{
    return QList<std::shared_ptr<BRImage>>(images.cbegin(), images.cend());
}
} // namespace

AppAutoFillPictures::AppAutoFillPictures(const AppController &app) : m_app(app)
{
    LMAutoFillPictureSource::setShared(this);
}

AppAutoFillPictures::~AppAutoFillPictures()
{
    // A source registered later stays in place when this one goes.
    if (LMAutoFillPictureSource::shared() == this)
        LMAutoFillPictureSource::setShared(nullptr);
}

QList<std::shared_ptr<BRImage>> AppAutoFillPictures::picturesForAutoFill() const
{
    BRImageView *selecting = m_app.showingEvents() ? m_app.browserEventsView() : m_app.browserImageView();
    // A missing grid counts as an empty selection; without a picture grid either, the result is an
    // empty list.
    QList<std::shared_ptr<BRImage>> pictures =
        selecting ? listOfAutoFillPictures(selecting->selectedImages()) : QList<std::shared_ptr<BRImage>>();
    if (!pictures.isEmpty())
        return pictures;
    BRImageView *grid = m_app.browserImageView();
    return grid ? listOfAutoFillPictures(grid->images()) : pictures;
}
