#pragma once

#include "Dispatcher.h"

#include <QStringList>

// Registers event type -> command class routes with the central dispatcher for as long
// as the controller lives.
class FrontController
{
public:
    FrontController() = default;
    virtual ~FrontController();
    FrontController(const FrontController &) = delete;
    FrontController &operator=(const FrontController &) = delete;

    const QStringList &routedTypes() const { return m_types; }

protected:
    template <class C>
    void addCommand(const QString &type)
    {
        if (Dispatcher::instance().addCommand<C>(type))
            m_types.append(type);
    }

private:
    QStringList m_types;
};
