#include "commands/record/RecordCommands.h"

#include "Lang.h"
#include "adapters/CallAdapter.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "http/HttpService.h"
#include "model/DataLocator.h"
#include "store/LocalStore.h"
#include "vo/RoomData.h"
#include "vo/User.h"
#include "vo/record/RecordInfo.h"

#include <QUrl>

namespace {

QString roomIdOf(const DataLocator *model)
{
    const RoomDataPtr room = model->roomData();
    return room ? room->ID : QString();
}

} // namespace

QString PublishRecordCommand::mainStoreName(const QString &roomId)
{
    return QStringLiteral("record_so_") + roomId;
}

QString PublishRecordCommand::pictureStoreName(const QString &roomId, const QString &picture)
{
    return mainStoreName(roomId) + '_' + picture;
}

void SetRecordStatusCommand::execute(RecordEvent &event)
{
    const RecordInfoPtr info = event.recordInfo;
    if (!info)
        return;
    DataLocator *model = DataLocator::getInstance();
    const UserPtr user = model->user();

    if (info->recorderId == user->ID && info->status != RecordInfo::NOT_RECORDING
        && info->status != RecordInfo::DELETED) {
        if (const store::LocalStorePtr so = store::LocalStore::getLocal(
                PublishRecordCommand::mainStoreName(roomIdOf(model)), QStringLiteral("/"))) {
            model->setRecord_so(so);
            static_cast<void>(so->flush()); // the store warns of a failed write
        }
    }
    model->setRecordInfo(info);

    if (info->status != RecordInfo::RECORDING && info->status != RecordInfo::STOPPED)
        return;
    // Each dispatch has run its command when it returns: microphone, then camera.
    if (user->translatingAudio()) {
        SoundEvent(SoundEvent::STOP_PUBLISHING).dispatch();
        SoundEvent(SoundEvent::PUBLISH).dispatch();
    }
    if (user->translatingVideo()) {
        UserVideoEvent(UserVideoEvent::STOP_PUBLISHING).dispatch();
        UserVideoEvent(UserVideoEvent::PUBLISH_LOCAL).dispatch();
    }
    if (user->capturingScreen())
        CallAdapter::ScreenShareStopOnRecordStatusChange(
            Lang::getConstant(QStringLiteral("ss_msg__record_status_change_restart_required")));
}

void SetRecordStatusLocalCommand::execute(RecordEvent &event)
{
    const RecordInfoPtr info = event.recordInfo;
    if (!info)
        return;
    DataLocator *model = DataLocator::getInstance();
    info->width = model->recordAppWidth();
    info->height = model->recordAppHeight();
    // With no record store open there is nothing to clear; the status goes all the same.
    if (info->status == RecordInfo::DELETED) {
        if (const store::LocalStorePtr main = model->record_so()) {
            const QString roomId = roomIdOf(model);
            for (const QVariant &picture : main->data()) {
                if (const store::LocalStorePtr so = store::LocalStore::getLocal(
                        PublishRecordCommand::pictureStoreName(roomId, picture.toString()),
                        QStringLiteral("/")))
                    so->clear();
            }
            main->clear();
        }
    }
    CallAdapter::SetRecordStatus(info);
}

void RecordRecordItemCommand::execute(RecordEvent &event) { CallAdapter::RecordRecordItem(event.recordItem); }

void PublishRecordCommand::execute(Event &)
{
    DataLocator *model = DataLocator::getInstance();
    m_roomId = roomIdOf(model);
    // The store this participant recorded into; without one open, what the device holds.
    store::LocalStorePtr main = model->record_so();
    if (!main)
        main = store::LocalStore::getLocal(mainStoreName(m_roomId), QStringLiteral("/"));
    m_names = main ? main->keys() : QStringList();
    m_sent = 0;
    model->setPublicationProgressMax(int(m_names.size()));
    model->setPublicationProgressValue(0);
    if (m_names.isEmpty()) {
        CallAdapter::PublishMediaFiles();
        return;
    }
    SaveImageToServer(0);
}

void PublishRecordCommand::SaveImageToServer(int index)
{
    DataLocator *model = DataLocator::getInstance();
    const QString picture = m_names.at(index);
    const store::LocalStorePtr so = store::LocalStore::getLocal(pictureStoreName(m_roomId, picture),
                                                                QStringLiteral("/"));
    const QString image = so ? so->value(QStringLiteral("image")).toString() : QString();

    const LocationPtr location = model->location();
    // The room id is data: percent-encoded, it cannot add a query field.
    const QUrl url(QString(location ? location->httpUrl : QString()) + QStringLiteral("/zelvane/")
                   + QStringLiteral("zvservices.xml?room_id=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(m_roomId))
                   + QStringLiteral("&method=SaveImage"));

    // The answer is not read: a result and a fault both count the picture as sent.
    auto self = std::static_pointer_cast<PublishRecordCommand>(shared_from_this());
    http::HttpService::instance()->post(
        url, {{QStringLiteral("file"), image}, {QStringLiteral("filename"), picture}}, http::XmlSelection{},
        [self](const http::XmlElement &) { self->onImageSent(); },
        [self](const http::Fault &) { self->onImageSentFault(); });
}

void PublishRecordCommand::onImageSentFault() { onImageSent(); }

void PublishRecordCommand::onImageSent()
{
    ++m_sent;
    DataLocator::getInstance()->setPublicationProgressValue(m_sent);
    if (m_sent < m_names.size()) {
        SaveImageToServer(m_sent);
        return;
    }
    CallAdapter::PublishMediaFiles();
}
