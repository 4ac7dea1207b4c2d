#pragma once

#include "layouts/BookBindingComposition.h"

#include <QHash>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Composes binding images on worker threads so that a cache miss of a
// screen view never holds up the main thread. One composition at a time
// per cache key: a request for a key being composed at the same size is
// dropped, at another size it waits for the running one and replaces any
// request still waiting for that key. The finished image goes to the
// handler on the worker. A request made on the main thread starts once the
// event it was made in is over: it is made while a view paints, and a
// composer beside the paint takes the cores, and Qt's drawing pool, that
// the paint's own fills wait for. The destructor drops what waits and waits
// for what runs. Any thread.
class BookBindingCompositionQueue
{
public:
    using Finished = std::function<void(const BookBindingComposition &composition, const QImage &image)>;

    explicit BookBindingCompositionQueue(Finished finished);
    ~BookBindingCompositionQueue();
    BookBindingCompositionQueue(const BookBindingCompositionQueue &) = delete;
    BookBindingCompositionQueue &operator=(const BookBindingCompositionQueue &) = delete;

    // False when the same key and size is already composing or waiting.
    bool request(const BookBindingComposition &composition);
    // Whether the key is composing or waiting at that size.
    bool isPending(const QString &key, QSize size) const;
    int pendingCount() const;
    // Blocks until nothing runs or waits. Not from a handler.
    void waitUntilIdle();

    // Tests: runs on the worker before each composition.
    void setBeforeComposingForTests(std::function<void(const QString &key)> hook);

private:
    struct KeyState
    {
        QSize running;
        std::optional<BookBindingComposition> waiting;
    };
    // What a call posted to the main thread finds of the queue: nothing once
    // the queue has gone, whichever thread it went on.
    struct Anchor
    {
        std::mutex mutex;
        BookBindingCompositionQueue *queue = nullptr;
    };

    void start(const BookBindingComposition &composition);
    void startAfterThisEvent(const BookBindingComposition &composition);
    void startDeferred();
    // Called with m_mutex held.
    void dropDeferred();
    void run(const BookBindingComposition &composition);

    Finished m_finished;
    mutable std::mutex m_mutex;
    QHash<QString, KeyState> m_keys;
    bool m_stopping = false;
    std::function<void(const QString &)> m_beforeComposing;
    int m_stopperHandle = 0;
    std::vector<BookBindingComposition> m_deferred;
    std::shared_ptr<Anchor> m_anchor = std::make_shared<Anchor>();
    QThreadPool m_pool;
};
