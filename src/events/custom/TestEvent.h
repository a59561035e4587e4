#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// A test assigned to the room; raised, no handler.
class TestEvent : public Event
{
public:
    static inline const QString TEST_CHANGED = QStringLiteral("TestAssigned");

    explicit TestEvent(const QString &type, const TestPtr &testData = {})
        : Event(type)
        , testData(testData)
    {}

    TestPtr testData;
};
