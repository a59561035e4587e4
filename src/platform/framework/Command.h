#pragma once

#include "Event.h"

#include <memory>
#include <typeinfo>

// One object per dispatched event. A command that waits for a network answer or a
// timer captures shared_from_this() in its callback, which keeps it alive until then.
class Command : public std::enable_shared_from_this<Command>
{
public:
    virtual ~Command();
    virtual void execute(Event &event) = 0;

protected:
    // Logs an event of another class than the command takes; the command then does nothing.
    static void refuse(const Event &event, const char *expected);
};

// A command that takes one event class: an event of another class (a route that maps the
// type to the wrong command, or a raiser that built the wrong class) is refused with a
// warning instead of being read as the class it is not.
template <class E>
class TypedCommand : public Command
{
public:
    void execute(Event &event) final
    {
        if (auto *typed = dynamic_cast<E *>(&event))
            execute(*typed);
        else
            refuse(event, typeid(E).name());
    }

    virtual void execute(E &event) = 0;
};
