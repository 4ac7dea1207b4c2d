#pragma once

// The main window as the book editor sees it, for the benchmarks that open
// a book in the real editor: a centre and a right pane in a 1440 x 900
// offscreen window, and a wait that keeps the event loop turning.

#include "editors/BookDisplayHost.h"
#include "platform/Error.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <functional>

namespace bookeditorbench {

class BenchHost : public BookDisplayHost
{
public:
    BenchHost()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        for (QWidget **pane : {&centre, &right}) {
            *pane = new QWidget(&window);
            new QVBoxLayout(*pane);
            (*pane)->layout()->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(centre, 5);
        layout->addWidget(right, 1);
        window.resize(1440, 900);
    }
    QWidget *mainCenterView() const override { return centre; }
    QWidget *mainRightView() const override { return right; }
    bool revertPhotoBookDesignerViews() override { return true; }
    bool revertPhotoBookDesignerViewsToCart() override { return true; }
    bool savePhotoBookWithError(Error *) override { return false; }
    bool savePhotoBookAsWithError(Error *) override { return false; }
    void presentBookError(const Error &error) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(error.localizedDescription()));
    }

    QWidget window;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;
};

// Turns the event loop until done answers true; false after timeoutMs.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            usleep(1000);
    }
    return true;
}

} // namespace bookeditorbench
