#pragma once

// The model, the application class, the bindable list and the records as QML types, so
// that the QML tools know every property the screens bind to. The classes themselves stay
// in libraries that know nothing of QML; these wrappers register them from the outside.

#include "ZelvaneMobile.h"
#include "classes/Connection.h"
#include "classes/Location.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "rtmp/RtmpStream.h"
#include "vo/ChatMessage.h"
#include "vo/FileData.h"
#include "vo/MediaData.h"
#include "vo/RoomData.h"
#include "vo/ScreenCaptureData.h"
#include "vo/SimpleUserData.h"
#include "vo/SoundData.h"
#include "vo/SoundStream.h"
#include "vo/StateVO.h"
#include "vo/User.h"
#include "vo/UserVideoData.h"
#include "vo/VO.h"
#include "vo/VideoStream.h"
#include "vo/graphics/ImageVO.h"
#include "vo/graphics/PointVO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/ShapeVO.h"
#include "vo/graphics/TextBoxVO.h"
#include "vo/graphics/VideoVO.h"
#include "vo/presentation/Presentation.h"
#include "vo/presentation/Slide.h"
#include "vo/record/RecordInfo.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

// The one model; QML reads the instance the application created.
struct DataLocatorForeign
{
    Q_GADGET
    QML_FOREIGN(DataLocator)
    QML_NAMED_ELEMENT(DataLocator)
    QML_SINGLETON

public:
    static DataLocator *create(QQmlEngine *, QJSEngine *)
    {
        DataLocator *model = DataLocator::getInstance();
        QJSEngine::setObjectOwnership(model, QJSEngine::CppOwnership);
        return model;
    }
};

struct ZelvaneMobileForeign
{
    Q_GADGET
    QML_FOREIGN(ZelvaneMobile)
    QML_NAMED_ELEMENT(ZelvaneMobile)
    QML_UNCREATABLE("The application object is created by the executable.")
};

struct BindableListForeign
{
    Q_GADGET
    QML_FOREIGN(BindableList)
    QML_NAMED_ELEMENT(BindableList)
    QML_UNCREATABLE("Lists come from the model.")
};

// Records and streams are made by the commands and held by the model.
#define ZV_QML_RECORD(Type)                                                                                  \
    struct Type##Foreign                                                                                     \
    {                                                                                                        \
        Q_GADGET                                                                                             \
        QML_FOREIGN(Type)                                                                                    \
        QML_NAMED_ELEMENT(Type)                                                                              \
        QML_UNCREATABLE("Records come from the model.")                                                      \
    };

ZV_QML_RECORD(VO)
ZV_QML_RECORD(User)
ZV_QML_RECORD(SimpleUserData)
ZV_QML_RECORD(RoomData)
ZV_QML_RECORD(ChatMessage)
ZV_QML_RECORD(MediaData)
ZV_QML_RECORD(UserVideoData)
ZV_QML_RECORD(SoundData)
ZV_QML_RECORD(ScreenCaptureData)
ZV_QML_RECORD(FileData)
ZV_QML_RECORD(RecordInfo)
ZV_QML_RECORD(ShapeVO)
ZV_QML_RECORD(SVGVO)
ZV_QML_RECORD(TextBoxVO)
ZV_QML_RECORD(ImageVO)
ZV_QML_RECORD(VideoVO)
ZV_QML_RECORD(PointVO)
ZV_QML_RECORD(Slide)
ZV_QML_RECORD(Presentation)
ZV_QML_RECORD(StateVO)
ZV_QML_RECORD(Location)
ZV_QML_RECORD(Connection)
ZV_QML_RECORD(VideoStream)
ZV_QML_RECORD(SoundStream)

namespace rtmp {
struct RtmpStreamForeign
{
    Q_GADGET
    QML_FOREIGN(rtmp::RtmpStream)
    QML_NAMED_ELEMENT(RtmpStream)
    QML_UNCREATABLE("Streams come from the model.")
};
} // namespace rtmp
