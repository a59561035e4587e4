#include "Event.h"

#include "Dispatcher.h"

Event::Event(const QString &type)
    : type(type)
{}

Event::~Event() = default;

bool Event::dispatch() { return Dispatcher::instance().dispatch(*this); }
