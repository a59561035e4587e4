/*
 * Keeps track of who is typing and turns their number into the model's typing text. notice()
 * renews a sender's expiry in the hash and queues it; a single-shot timer waits for the front of
 * the queue, and expire() drops what has run out, waits for the next item and shows the count.
 * Time comes from the installed ObjectTimerClock, or else from a QElapsedTimer started at its
 * first use.
 */
#include "commands/chat/TypingIndicator.h"

#include "Lang.h"
#include "commands/chat/ObjectTimer.h"
#include "model/DataLocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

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
    Sender &sender = m_senders[userId];
    sender.name = name;
    sender.expiry = expiry;
    m_due.push_back({userId, expiry});
    // A running timer already waits for an item that falls due no later, as long as the window
    // stays the same.
    if (!m_timer)
        waitForEarliest();
    showCount();
}

void TypingIndicator::clear()
{
    m_senders.clear();
    m_due.clear();
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    m_timer.clear();
}

void TypingIndicator::expire()
{
    // With a window of 10000, notices from one sender at 0 and 4000 queue 10000 and 14000. At
    // 10000 the first item goes, but the sender's expiry is 14000, so they stay and the next wait
    // is 4000.
    const qint64 t = now();
    while (!m_due.empty() && m_due.front().expiry <= t) {
        const Due due = std::move(m_due.front());
        m_due.pop_front();
        const auto it = m_senders.constFind(due.userId);
        // A sender who noticed again since has a later item further back.
        if (it != m_senders.constEnd() && it->expiry == due.expiry)
            m_senders.erase(it);
    }
    if (m_senders.isEmpty())
        m_due.clear();
    waitForEarliest();
    showCount();
}

void TypingIndicator::waitForEarliest()
{
    if (m_timer) {
        m_timer->stop();
        // Not deleted at once, because expire() runs inside this timer's own timerComplete signal.
        m_timer->deleteLater();
        m_timer.clear();
    }
    if (m_due.empty())
        return;
    const qint64 delay = std::max<qint64>(0, m_due.front().expiry - now());
    auto *timer = new ObjectTimer(double(delay), 1, this);
    connect(timer, &ObjectTimer::timerComplete, this, [this, timer] {
        if (m_timer == timer)
            expire();
    });
    m_timer = timer;
    timer->start();
}

void TypingIndicator::showCount()
{
    const int n = count();
    DataLocator *model = DataLocator::getInstance();
    if (n == 0) {
        model->setTypingText(QStringLiteral(""));
        return;
    }
    QString text = Lang::getConstant(QStringLiteral("chat_l__typing_number"));
    const QString placeholder = QStringLiteral("{value1}");
    const qsizetype at = text.indexOf(placeholder);
    // A text without the placeholder is shown as it stands.
    if (at >= 0)
        text.replace(at, placeholder.size(), QString::number(n));
    model->setTypingText(text);
}
