#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class Command;
class Event;

// The central event dispatcher: one event type maps to at most one command class.
class Dispatcher
{
public:
    using Factory = std::function<std::shared_ptr<Command>()>;

    static Dispatcher &instance();

    // Returns false (and keeps the existing mapping) when the type is already mapped.
    bool addCommand(const QString &type, Factory factory);
    template <class C>
    bool addCommand(const QString &type)
    {
        return addCommand(type, [] { return std::static_pointer_cast<Command>(std::make_shared<C>()); });
    }
    void removeCommand(const QString &type);
    bool hasCommand(const QString &type) const;
    // A new command of the class mapped to the type, not run (null when unmapped):
    // lets a test tell which command class a type is routed to.
    std::shared_ptr<Command> createCommand(const QString &type) const;

    // Creates a new command for the event's type and runs it before returning.
    // Returns whether a command ran. Dispatch may nest.
    bool dispatch(Event &event);

private:
    Dispatcher() = default;
    QHash<QString, Factory> m_commands;
};
