#pragma once

#include "vo/VO.h"
#include "vo/presentation/Slide.h"

// A presentation with its slides.
class Presentation : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString roomID MEMBER roomID)
    Q_PROPERTY(QString fileID MEMBER fileID)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QList<QSharedPointer<Slide>> slides MEMBER slides)
    Q_PROPERTY(QSharedPointer<Slide> currentSlide MEMBER currentSlide)
    Q_PROPERTY(QString currentSlideId MEMBER currentSlideId)

public:
    explicit Presentation(QObject *parent = nullptr)
        : VO(parent)
    {}

    QString ID;
    QString roomID;
    QString fileID;
    QString name;
    QList<QSharedPointer<Slide>> slides;
    QSharedPointer<Slide> currentSlide;
    QString currentSlideId;
};
