#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Base of the stream events; by itself it changes a stream's allowed bandwidth.
class MediaEvent : public Event
{
public:
    static inline const QString CHANGE_BANDWIDTH = QStringLiteral("ChangeBandwidth");

    explicit MediaEvent(const QString &type)
        : Event(type)
    {}

    // The record whose allowedBandwidth is applied; the subclasses leave it null.
    MediaDataPtr mediaData;
};
