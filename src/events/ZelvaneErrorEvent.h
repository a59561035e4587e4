#pragma once

#include "framework/Event.h"

// An error to report.
class ZelvaneErrorEvent : public Event
{
public:
    static inline const QString ERROR = QStringLiteral("ApplicationError");

    explicit ZelvaneErrorEvent(const QString &type, const QString &text = QString())
        : Event(type)
        , text(text)
    {}

    QString text;
};
