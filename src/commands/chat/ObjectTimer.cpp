/*
 * Counts ticks that come either from a QTimer or, while an ObjectTimerClock exists, from that
 * clock's simulated time. start() picks the source through s_clock, and both end in tick(), which
 * counts, stops or reschedules, then emits. The clock takes each timer out of its list before the
 * tick, so tick() has to schedule it again for a repeat.
 */
#include "ObjectTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
ObjectTimerClock *s_clock = nullptr;
}

ObjectTimer::ObjectTimer(double delay, int repeatCount, QObject *parent)
    : QObject(parent)
    , m_delay(std::isfinite(delay) && delay > 0 ? delay : 0)
    , m_repeatCount(std::max(0, repeatCount))
{}

ObjectTimer::~ObjectTimer()
{
    if (s_clock)
        s_clock->unschedule(this);
}

void ObjectTimer::start()
{
    if (m_running)
        return;
    m_running = true;
    if (s_clock) {
        s_clock->schedule(this);
        return;
    }
    if (!m_qtimer) {
        m_qtimer = new QTimer(this);
        m_qtimer->setTimerType(Qt::PreciseTimer);
        connect(m_qtimer, &QTimer::timeout, this, &ObjectTimer::tick);
    }
    m_qtimer->start(int(std::min<double>(m_delay, std::numeric_limits<int>::max())));
}

void ObjectTimer::stop()
{
    m_running = false;
    if (m_qtimer)
        m_qtimer->stop();
    if (s_clock)
        s_clock->unschedule(this);
}

void ObjectTimer::reset()
{
    stop();
    m_currentCount = 0;
}

void ObjectTimer::tick()
{
    if (!m_running)
        return;
    ++m_currentCount;
    const bool complete = m_repeatCount > 0 && m_currentCount >= m_repeatCount;
    if (complete) {
        stop();
    } else if (s_clock && !m_qtimer) {
        s_clock->schedule(this);
    }
    // A handler of timer() may delete this object, so timerComplete is sent only if it still
    // exists.
    QPointer<ObjectTimer> alive(this);
    emit timer();
    if (complete && alive)
        emit timerComplete();
}

ObjectTimerClock::ObjectTimerClock() { s_clock = this; }

ObjectTimerClock::~ObjectTimerClock()
{
    if (s_clock == this)
        s_clock = nullptr;
}

ObjectTimerClock *ObjectTimerClock::installed() { return s_clock; }

void ObjectTimerClock::schedule(ObjectTimer *timer)
{
    timer->m_due = m_now + qint64(std::ceil(timer->m_delay));
    if (!m_timers.contains(timer))
        m_timers.append(timer);
}

void ObjectTimerClock::unschedule(ObjectTimer *timer) { m_timers.removeAll(timer); }

void ObjectTimerClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(0, ms);
    for (;;) {
        m_timers.removeAll(nullptr);
        ObjectTimer *next = nullptr;
        for (const QPointer<ObjectTimer> &t : std::as_const(m_timers)) {
            // Timers due at the same time fire in list order, since only an earlier due time
            // replaces the candidate.
            if (t && t->m_due <= target && (!next || t->m_due < next->m_due))
                next = t;
        }
        if (!next)
            break;
        // The clock stands at the due time during the tick, so repeats keep their spacing: with a
        // delay of 100, advance(250) from 0 ticks at 100 and 200, ends at 250 and leaves the next
        // due at 300.
        m_now = next->m_due;
        m_timers.removeAll(next);
        next->tick();
    }
    m_now = target;
}
