#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

// Presentations: loaded, added, closed, and own requests.
class PresentationEvent : public Event
{
public:
    static inline const QString LOAD = QStringLiteral("LoadPresentation");
    static inline const QString ADD = QStringLiteral("AddPresentation");
    static inline const QString CLOSE = QStringLiteral("ClosePresentation");
    static inline const QString CREATE = QStringLiteral("CreatePresentation");
    static inline const QString LOAD_LOCAL = QStringLiteral("LoadPresentationLocal");
    static inline const QString DELETE_LOCAL = QStringLiteral("DeletePresentationLocal");
    static inline const QString CLOSE_LOCAL = QStringLiteral("ClosePresentationLocal");

    explicit PresentationEvent(const QString &type, const PresentationPtr &presentationData = {})
        : Event(type)
        , presentationData(presentationData)
    {}

    PresentationPtr presentationData;
    // File id of the presentation to load or delete.
    QString fileId;
};
