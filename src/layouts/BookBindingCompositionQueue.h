#pragma once

#include "layouts/BookBindingComposition.h"

#include <QHash>
#include <QThreadPool>

#include <functional>
#include <mutex>
#include <optional>

// Composes binding images on worker threads so that a cache miss of a
// screen view never holds up the main thread. One composition at a time
// per cache key: a request for a key being composed at the same size is
// dropped, at another size it waits for the running one and replaces any
// request still waiting for that key. The finished image goes to the
// handler on the worker. The destructor drops what waits and waits for
// what runs. Any thread.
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

    void start(const BookBindingComposition &composition);
    void run(const BookBindingComposition &composition);

    Finished m_finished;
    mutable std::mutex m_mutex;
    QHash<QString, KeyState> m_keys;
    bool m_stopping = false;
    std::function<void(const QString &)> m_beforeComposing;
    int m_stopperHandle = 0;
    QThreadPool m_pool;
};
