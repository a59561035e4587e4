#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

#include <QVariantList>

// Polls; raised, no handler.
class PollEvent : public Event
{
public:
    static inline const QString LOAD_QUESTIONS = QStringLiteral("loadPolls");
    static inline const QString OPEN = QStringLiteral("openPoll");
    static inline const QString CLOSE = QStringLiteral("closePoll");
    static inline const QString SHOW_RESULTS = QStringLiteral("showPollResults");
    static inline const QString UPDATE_ANSWERED = QStringLiteral("updatePollAnswered");

    explicit PollEvent(const QString &type, const QuestionPtr &question = {})
        : Event(type)
        , question(question)
    {}

    // The opened question.
    QuestionPtr question;
    // The questions loaded.
    QVariantList questions;
    // The answers to show.
    QVariantList questionResults;
    // The answered mark.
    QString answered;
};
