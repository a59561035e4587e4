#include "adapters/CallAdapter.h"

#include "framework/BindableList.h"
#include "hostpage/HostPage.h"
#include "log/LogRtmp.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

namespace {

QVariant rec(const auto &record) { return vo::toVariant(record); }

QString streamUser(const auto &stream) { return stream ? stream->userId : QString(); }

} // namespace

bool CallAdapter::call(const QString &method, const QVariantList &args, ResultHandler onResult)
{
    const ConnectionPtr connection = DataLocator::getInstance()->connection();
    if (!connection || !connection->connected()) {
        qCDebug(zvRtmpLog) << "dropped, not connected:" << method;
        return false;
    }
    qCDebug(zvRtmpLog) << "call" << method;
    if (onResult)
        connection->call(method, args, std::move(onResult));
    else
        connection->call(method, args);
    return true;
}

bool CallAdapter::GetInitData(ResultHandler onResult)
{
    return call(QStringLiteral("init.GetRoomData"), {}, std::move(onResult));
}

bool CallAdapter::SendChatMessage(const ChatMessagePtr &message)
{
    return call(QStringLiteral("chat.SendMessage"), {rec(message)});
}

bool CallAdapter::ClearChat() { return call(QStringLiteral("chat.ClearChat")); }

bool CallAdapter::SendChatTyping(const SimpleUserDataPtr &user)
{
    return call(QStringLiteral("chat.SendTyping"), {rec(user)});
}

bool CallAdapter::AllowSound(const SoundDataPtr &stream)
{
    return call(QStringLiteral("media.AllowSound"), {streamUser(stream)});
}

bool CallAdapter::DisableSound(const SoundDataPtr &stream)
{
    return call(QStringLiteral("media.ForbidSound"), {streamUser(stream)});
}

bool CallAdapter::AllowVideo(const UserVideoDataPtr &stream)
{
    return call(QStringLiteral("media.AllowVideo"), {streamUser(stream)});
}

bool CallAdapter::DisableVideo(const UserVideoDataPtr &stream)
{
    return call(QStringLiteral("media.ForbidVideo"), {streamUser(stream)});
}

bool CallAdapter::RequestStreamBandwidth(const MediaDataPtr &stream)
{
    // The registry names the record by its dynamic type, so a subtype travels as itself.
    return call(QStringLiteral("media.RequestStreamBandwidth"), {rec(stream)});
}

bool CallAdapter::AllowScreenCapture(const QString &userId)
{
    return call(QStringLiteral("media.AllowScreenCapture"), {userId});
}

bool CallAdapter::ForbidScreenCapture(const QString &userId)
{
    return call(QStringLiteral("media.ForbidScreenCapture"), {userId});
}

bool CallAdapter::UpdateScreenCapture(const ScreenCaptureDataPtr &data)
{
    return call(QStringLiteral("media.UpdateScreenCapture"), {rec(data)});
}

bool CallAdapter::AllowDrawing(const SimpleUserDataPtr &user)
{
    return call(QStringLiteral("draw.AllowDrawing"), {rec(user)});
}

bool CallAdapter::ForbidDrawing(const SimpleUserDataPtr &user)
{
    return call(QStringLiteral("draw.ForbidDrawing"), {rec(user)});
}

bool CallAdapter::DrawShape(const ShapeVOPtr &shape, bool loadShapeData)
{
    return call(QStringLiteral("draw.DrawShape"), {rec(shape), loadShapeData});
}

bool CallAdapter::UpdateShape(const ShapeVOPtr &shape)
{
    return call(QStringLiteral("draw.UpdateShape"), {rec(shape)});
}

bool CallAdapter::DeleteShape(const ShapeVOPtr &shape)
{
    return call(QStringLiteral("draw.DeleteShape"), {rec(shape)});
}

bool CallAdapter::ClearDraw() { return call(QStringLiteral("draw.ClearDraw")); }

bool CallAdapter::UpdateVideoShapePosition(const VideoVOPtr &video)
{
    return call(QStringLiteral("draw.UpdateVideoShapePosition"), {rec(video)});
}

bool CallAdapter::CreatePresentation(const PresentationPtr &presentation)
{
    return call(QStringLiteral("presentation.CreatePresentation"), {rec(presentation)});
}

bool CallAdapter::LoadPresentation(const QString &fileId)
{
    return call(QStringLiteral("presentation.LoadPresentation"), {fileId});
}

bool CallAdapter::DeletePresentation(const QString &fileId)
{
    return call(QStringLiteral("presentation.DeletePresentation"), {fileId});
}

bool CallAdapter::ClosePresentation() { return call(QStringLiteral("presentation.ClosePresentation")); }

bool CallAdapter::JumpToSlide(const QString &slideId)
{
    return call(QStringLiteral("presentation.JumpToSlide"), {slideId});
}

bool CallAdapter::AddSlide() { return call(QStringLiteral("presentation.AddSlide")); }

bool CallAdapter::DeleteSlide(const QString &slideId)
{
    return call(QStringLiteral("presentation.DeleteSlide"), {slideId});
}

bool CallAdapter::ParseFile(const QString &resourceId, bool loadPresentation)
{
    return call(QStringLiteral("files.ParseFile"), {resourceId, loadPresentation});
}

bool CallAdapter::LoadFileData(const FileDataPtr &file, bool loadPresentation)
{
    return call(QStringLiteral("files.UpdateFileData"), {rec(file), loadPresentation});
}

bool CallAdapter::DeleteFile(const QString &resourceId)
{
    return call(QStringLiteral("files.DeleteFile"), {resourceId});
}

bool CallAdapter::SetFileRights(const QString &resourceId, bool allowDownload)
{
    return call(QStringLiteral("files.SetFileRights"), {resourceId, allowDownload});
}

bool CallAdapter::AddResource(const QString &resourceId)
{
    return call(QStringLiteral("files.AddResource"), {resourceId});
}

bool CallAdapter::ToggleEmotion(const EmotionDataPtr &emotion)
{
    return call(QStringLiteral("emotions.ToggleEmotion"), {rec(emotion)});
}

bool CallAdapter::ClearEmotions() { return call(QStringLiteral("emotions.ClearEmotions")); }

bool CallAdapter::SetRecordStatus(const RecordInfoPtr &info)
{
    return call(QStringLiteral("record.SetRecordStatus"), {rec(info)});
}

bool CallAdapter::RecordRecordItem(const RecordItemPtr &item)
{
    return call(QStringLiteral("record.RecordItem"), {rec(item)});
}

bool CallAdapter::PublishMediaFiles() { return call(QStringLiteral("record.PublishMediaFiles")); }

bool CallAdapter::Ban(const UserPtr &user) { return call(QStringLiteral("admin.Ban"), {rec(user)}); }

bool CallAdapter::SwitchUsersRoom(const BindableList *userIds, const QString &roomId)
{
    QVariantList ids;
    if (userIds) {
        for (const QVariant &id : userIds->toList())
            ids.append(id.toString());
    }
    return call(QStringLiteral("admin.SwitchUsersRoom"), {ids, roomId});
}

bool CallAdapter::SwitchUsersRoom(const QStringList &userIds, const QString &roomId)
{
    QVariantList ids;
    for (const QString &id : userIds)
        ids.append(id);
    return call(QStringLiteral("admin.SwitchUsersRoom"), {ids, roomId});
}

bool CallAdapter::SetShowLectorsPhoto(bool show)
{
    return call(QStringLiteral("admin.SetShowLectorsPhoto"), {show});
}

bool CallAdapter::ReloadPage()
{
    if (!hostpage::HostPage::available())
        return false;
    hostpage::HostPage::current()->call(RELOAD_EXPRESSION);
    return true;
}

bool CallAdapter::ToggleScreenShare(const QString &host, int port, bool useRtmpt, const QString &userId,
                                    const QString &roomId, int fps, const QString &codec, int maxWidth,
                                    bool recording)
{
    if (!hostpage::HostPage::available())
        return false;
    hostpage::HostPage::current()->call(
        QStringLiteral("ToggleScreenShare"),
        {host, port, useRtmpt, userId, roomId, fps, codec, maxWidth, recording});
    return true;
}

bool CallAdapter::ScreenShareStopOnRecordStatusChange(const QString &text)
{
    if (!hostpage::HostPage::available())
        return false;
    hostpage::HostPage::current()->call(QStringLiteral("screenShareStopOnRecordStatusChange"), {text});
    return true;
}
