#pragma once

#include "vo/graphics/ShapeVO.h"

// A picture shape.
class ImageVO : public ShapeVO
{
    Q_OBJECT
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(QString fileID MEMBER fileID)

public:
    explicit ImageVO(QObject *parent = nullptr)
        : ShapeVO(parent)
    {}

    QString source;
    QString fileID;
};
