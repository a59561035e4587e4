/*
 * Keeps the count of people typing correct as their windows run out. A notice stores the sender's
 * expiry in the model's typingUsers and queues the same expiry in m_due; one timer waits for the
 * front of that queue, and expire() removes what has fallen due and sets the next timer. Table,
 * queue and timer must change together, which is why clear() resets all three.
 */
#include "commands/chat/TypingIndicator.h"

#include "Lang.h"
#include "commands/chat/ObjectTimer.h"
#include "log/LogState.h"
#include "model/DataLocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <utility>

namespace {

// Milliseconds since the first call, from an elapsed timer and not from the date and time.
qint64 realNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

TypingIndicator *TypingIndicator::instance()
{
    // Made on first use, which must come after the application object exists for the indicator to
    // have a parent.
    static TypingIndicator *indicator = new TypingIndicator(QCoreApplication::instance());
    return indicator;
}

TypingIndicator::TypingIndicator(QObject *parent)
    : QObject(parent)
{}

qint64 TypingIndicator::now() const
{
    if (const ObjectTimerClock *clock = ObjectTimerClock::installed())
        return clock->now();
    return realNow();
}

void TypingIndicator::notice(const QString &userId, const QString &name)
{
    const qint64 expiry = now() + m_window;
    // The table decides first: a refused sender must not enter the queue. The warning is logged
    // once in the indicator's life, and clear() does not rearm it.
    if (!DataLocator::getInstance()->typingUsers()->put(userId, name, expiry)) {
        if (!std::exchange(m_refusalLogged, true))
            qCWarning(zvStateLog) << "typing notices of more than" << TypingUsers::MAX_KEYS
                                  << "senders at once: the newest are not counted";
        return;
    }
    // With one window for all, a new item is never earlier than those queued, so a running timer
    // can stay. Notices at 0 and 4000 ms with a 10000 ms window fall due at 10000 and 14000.
    m_due.push_back({userId, expiry});
    if (!m_timer)
        waitForEarliest();
    showCount();
}

void TypingIndicator::clear()
{
    DataLocator::getInstance()->typingUsers()->clear();
    m_due.clear();
    if (m_timer) {
        m_timer->stop();
        // Deleted later, not at once, because this may run while the timer is still delivering its
        // signal.
        m_timer->deleteLater();
    }
    m_timer.clear();
}

void TypingIndicator::expire()
{
    const qint64 t = now();
    TypingUsers *typing = DataLocator::getInstance()->typingUsers();
    while (!m_due.empty() && m_due.front().expiry <= t) {
        // A sender who noticed again since has a later item further back: runOut() keeps them.
        typing->runOut(m_due.front().userId, m_due.front().expiry);
        m_due.pop_front();
    }
    // With nobody counted, the items left are stale and need no timer.
    if (typing->count() == 0)
        m_due.clear();
    waitForEarliest();
    showCount();
}

void TypingIndicator::waitForEarliest()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer.clear();
    }
    if (m_due.empty())
        return;
    // An expiry already past gives a delay of 0, not a negative one.
    const qint64 delay = std::max<qint64>(0, m_due.front().expiry - now());
    auto *timer = new ObjectTimer(double(delay), 1, this);
    connect(timer, &ObjectTimer::timerComplete, this, [this, timer] {
        // A timer that has since been replaced or cleared must not expire anything.
        if (m_timer == timer)
            expire();
    });
    m_timer = timer;
    timer->start();
}

void TypingIndicator::showCount()
{
    DataLocator *model = DataLocator::getInstance();
    const int n = model->typingUsers()->count();
    if (n == 0) {
        model->setTypingText(QStringLiteral(""));
        return;
    }
    QString text = Lang::getConstant(QStringLiteral("chat_l__typing_number"));
    const QString placeholder = QStringLiteral("{value1}");
    // A translation without the placeholder is shown unchanged; only the first placeholder is
    // filled.
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
        text.replace(at, placeholder.size(), QString::number(n));
    model->setTypingText(text);
}
