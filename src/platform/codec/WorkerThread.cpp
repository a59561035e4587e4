#include "codec/WorkerThread.h"

#include <QCoreApplication>

namespace codec {

WorkerThread::WorkerThread(const QString &name, Lifetime lifetime)
{
    m_thread.setObjectName(name);
    m_context.moveToThread(&m_thread);
    m_thread.start();
    // A thread that outlives its users stops before the statics go.
    if (lifetime == Lifetime::Application)
        if (auto *app = QCoreApplication::instance())
            QObject::connect(
                app, &QObject::destroyed, &m_thread, [this] { stop(); }, Qt::DirectConnection);
}

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::stop()
{
    // Waiting for itself would never end.
    Q_ASSERT(!isCurrent());
    m_thread.quit();
    m_thread.wait();
}

} // namespace codec
