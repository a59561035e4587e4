#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>

class ObjectTimer;

// Runs out the model's typingUsers: each sender counts from a notice until `window` ms after
// their latest notice. A notice costs the same however many senders there are: the ends of
// the windows queue up in the order they fall due (the window is one for all), and one timer
// waits for the earliest. The model's typingText follows the count whenever it changes.
class TypingIndicator : public QObject
{
    Q_OBJECT
public:
    static TypingIndicator *instance();

    void notice(const QString &userId, const QString &name);
    // Forgets every sender, run-out keys too (typingText is left to the caller).
    void clear();

    qint64 window() const { return m_window; }
    void setWindow(qint64 ms) { m_window = ms; }

    // typingText for the current count (the model only notifies a different text).
    static void showCount();

private:
    explicit TypingIndicator(QObject *parent);
    qint64 now() const;
    void expire();
    void waitForEarliest();

    struct Due
    {
        QString userId;
        qint64 expiry;
    };
    std::deque<Due> m_due; // in order of expiry; an item is stale once its sender renewed
    QPointer<ObjectTimer> m_timer;
    qint64 m_window = 10000;
    bool m_refusalLogged = false;
};
