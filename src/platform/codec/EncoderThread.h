#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <atomic>
#include <utility>

namespace codec {

// The worker thread of one encoder: jobs posted to it run there in order; pending() counts
// the jobs not yet finished, so that a caller can bound the queue.
class EncoderThread
{
public:
    explicit EncoderThread(const QString &name)
    {
        m_thread.setObjectName(name);
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    ~EncoderThread() { stop(); }
    EncoderThread(const EncoderThread &) = delete;
    EncoderThread &operator=(const EncoderThread &) = delete;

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
    // Ends the thread after the job under way; the jobs still waiting never run.
    void stop()
    {
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_context;
    std::atomic<int> m_pending{0};
};

} // namespace codec
