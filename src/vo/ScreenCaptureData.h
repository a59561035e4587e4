#pragma once

#include "vo/MediaData.h"

// A screen-capture stream.
class ScreenCaptureData : public MediaData
{
    Q_OBJECT

public:
    explicit ScreenCaptureData(QObject *parent = nullptr)
        : MediaData(parent)
    {}

    static inline const QString NONE = QStringLiteral("none");
    static inline const QString CAPTURING = QStringLiteral("capturing");
    static inline const QString PAUSE = QStringLiteral("pause");
};
