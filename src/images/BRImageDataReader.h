#pragma once

#include "images/BRImage.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

// Posted on the main thread once a picture's size has been read; the object
// is the BRImage, to be matched by identity only.
inline const QString BRImageDataLoadedNotification = QStringLiteral("BRImageDataLoadedNotification");

// Reads pictures' sizes (BRImage::imageData) on a worker of its own, so that
// what draws on the main thread (the quality marks) never opens a picture
// file there: it draws with the size once known and asks for it here
// otherwise. Reads are short and one at a time, below the main thread, and
// apart from the preview loader, whose decodes of large pictures they would
// otherwise queue behind. Any thread.
class BRImageDataReader
{
public:
    static BRImageDataReader *sharedReader();

    // Queues a read unless the size is known or a read for the image waits
    // or runs. A read that finds a size posts BRImageDataLoadedNotification;
    // one that finds none posts nothing, so that a view asking again on
    // its next paint cannot loop.
    void requestImageData(const std::shared_ptr<BRImage> &image);
    // Reads the sizes of the images, one after the other, as single requests
    // do (each found one posted), then calls done on the main thread: a
    // batch laid before its sizes were known is checked once they are. Not
    // called when context has gone meanwhile. Main thread.
    void readImageData(std::vector<std::shared_ptr<BRImage>> images, QObject *context, std::function<void()> done);

    // Tests: reads held back from starting, and a wait for every read.
    void setHeldForTests(bool held);
    void waitUntilIdleForTests();

private:
    BRImageDataReader();
    void start(std::function<void()> work);
    void read(const std::shared_ptr<BRImage> &image);

    std::mutex m_mutex;
    // Waiting or running reads (their tasks keep the images); the held tasks in m_held.
    std::unordered_set<const BRImage *> m_pending;
    std::vector<std::function<void()>> m_held;
    bool m_holding = false;
    QThreadPool m_pool;
};
