#pragma once

// Puts the model's connection back to none between joins, shared by the integration tests
// and the join benchmark: the old connection is closed and no longer heard, so that nothing
// from it reaches the next join.
#include "model/DataLocator.h"

#include <QTimer>

inline void dropConnection(DataLocator *m)
{
    if (ConnectionPtr c = m->connection()) {
        QObject::disconnect(c.data(), nullptr, nullptr, nullptr);
        c->close();
    }
    m->setConnection({});
    if (QTimer *t = m->connectionTimer())
        t->stop();
    m->setConnectionTimer(nullptr);
    m->setUsers_so({});
    m->setWasConnected(false);
}
