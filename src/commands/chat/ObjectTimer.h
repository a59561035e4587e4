#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class ObjectTimerClock;

// A timer that carries one free value (`object`), read back by whoever handles its
// completion. `repeatCount` ticks of `delay` ms each, then timerComplete; 0 repeats forever.
class ObjectTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant object MEMBER object)
    Q_PROPERTY(bool running READ running)

public:
    explicit ObjectTimer(double delay, int repeatCount = 0, QObject *parent = nullptr);
    ~ObjectTimer() override;

    void start();
    // Stops without completing; start() goes on from the current count.
    void stop();
    // Stops and sets the count back to 0.
    void reset();

    bool running() const { return m_running; }
    double delay() const { return m_delay; }
    int repeatCount() const { return m_repeatCount; }
    int currentCount() const { return m_currentCount; }

    QVariant object;

signals:
    void timer();
    void timerComplete();

private:
    friend class ObjectTimerClock;
    void tick();

    double m_delay;
    int m_repeatCount;
    int m_currentCount = 0;
    bool m_running = false;
    qint64 m_due = 0; // on the manual clock
    QTimer *m_qtimer = nullptr;
};

// Replaces real time for every ObjectTimer started while it is installed (tests): time moves
// only through advance(), which fires the due timers in order of their due time.
class ObjectTimerClock
{
public:
    ObjectTimerClock();
    // Uninstalls itself.
    ~ObjectTimerClock();
    ObjectTimerClock(const ObjectTimerClock &) = delete;
    ObjectTimerClock &operator=(const ObjectTimerClock &) = delete;

    static ObjectTimerClock *installed();

    qint64 now() const { return m_now; }
    void advance(qint64 ms);

private:
    friend class ObjectTimer;
    void schedule(ObjectTimer *timer);
    void unschedule(ObjectTimer *timer);

    qint64 m_now = 0;
    QList<QPointer<ObjectTimer>> m_timers;
};
