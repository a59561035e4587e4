#pragma once

#include "vo/graphics/ShapeVO.h"

// A text shape; text is HTML.
class TextBoxVO : public ShapeVO
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)

public:
    explicit TextBoxVO(QObject *parent = nullptr)
        : ShapeVO(parent)
    {}

    QString text;
};
