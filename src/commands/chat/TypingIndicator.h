#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class ObjectTimer;

// Who else is typing: each sender counts from a notice until `window` ms after their latest
// notice. A notice costs the same however many senders there are: the senders are a hash
// with their expiry, expiries queue up in the order they fall due (the window is one for
// all), one timer waits for the earliest, and run-out senders are removed. The model's
// typingText follows the count whenever it changes.
class TypingIndicator : public QObject
{
    Q_OBJECT
public:
    static TypingIndicator *instance();

    void notice(const QString &userId, const QString &name);
    // Forgets every sender (typingText is left to the caller).
    void clear();

    int count() const { return int(m_senders.size()); }
    bool isTyping(const QString &userId) const { return m_senders.contains(userId); }
    // The participant's shortname from their latest notice; "" when not typing.
    QString nameOf(const QString &userId) const { return m_senders.value(userId).name; }

    qint64 window() const { return m_window; }
    void setWindow(qint64 ms) { m_window = ms; }

    // typingText for the current count (the model only notifies a different text).
    void showCount();

private:
    explicit TypingIndicator(QObject *parent);
    qint64 now() const;
    void expire();
    void waitForEarliest();

    struct Sender
    {
        QString name;
        qint64 expiry = 0;
    };
    struct Due
    {
        QString userId;
        qint64 expiry;
    };
    QHash<QString, Sender> m_senders;
    std::deque<Due> m_due; // in order of expiry; an item is stale once its sender renewed
    QPointer<ObjectTimer> m_timer;
    qint64 m_timerDue = -1;
    qint64 m_window = 10000;
};
