#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <utility>

namespace codec {

// The one way the codec layer runs work off the GUI thread: a named thread with an event loop,
// started when constructed. Jobs posted to it run there in order; objects it adopts (decoders,
// the mixer) live there and take queued calls. pending() counts the posted jobs not yet
// finished, so that the poster can bound them. Created and stopped on its owner's thread,
// posted to from any; isCurrent() lets code that must run on it check that it does.
class WorkerThread
{
public:
    // Whether the thread ends with its owner, or when the application ends (the threads that
    // outlive every stream that uses them).
    enum class Lifetime { Owner, Application };

    explicit WorkerThread(const QString &name, Lifetime lifetime = Lifetime::Owner);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    template <class F>
    void post(F &&job)
    {
        ++m_pending;
        QMetaObject::invokeMethod(
            &m_context,
            [this, job = std::forward<F>(job)]() mutable {
                job();
                --m_pending;
            },
            Qt::QueuedConnection);
    }
    int pending() const { return m_pending.load(); }

    // Moves the object (without a parent) to the thread: its slots, timers and deleteLater run
    // there.
    void adopt(QObject *object) { object->moveToThread(&m_thread); }
    bool isCurrent() const { return QThread::currentThread() == &m_thread; }

    // Ends the thread after the job under way; the jobs still waiting never run, and objects
    // adopted and deleted later are deleted as it ends.
    void stop();

private:
    QThread m_thread;
    QObject m_context;
    std::atomic<int> m_pending{0};
};

} // namespace codec
