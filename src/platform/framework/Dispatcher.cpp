#include "Dispatcher.h"

#include "Command.h"
#include "Event.h"
#include "log/LogState.h"

Dispatcher &Dispatcher::instance()
{
    static Dispatcher dispatcher;
    return dispatcher;
}

bool Dispatcher::addCommand(const QString &type, Factory factory)
{
    if (m_commands.contains(type)) {
        qCWarning(zvStateLog) << "event type already mapped to a command:" << type;
        return false;
    }
    m_commands.insert(type, std::move(factory));
    return true;
}

void Dispatcher::removeCommand(const QString &type) { m_commands.remove(type); }

bool Dispatcher::hasCommand(const QString &type) const { return m_commands.contains(type); }

std::shared_ptr<Command> Dispatcher::createCommand(const QString &type) const
{
    const auto it = m_commands.constFind(type);
    return it == m_commands.constEnd() ? nullptr : it.value()();
}

bool Dispatcher::dispatch(Event &event)
{
    const auto it = m_commands.constFind(event.type);
    if (it == m_commands.constEnd())
        return false;
    // Copy the factory: a nested dispatch may change the table.
    const Factory factory = it.value();
    std::shared_ptr<Command> command = factory();
    if (!command)
        return false;
    command->execute(event);
    return true;
}
