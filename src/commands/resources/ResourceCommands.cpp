#include "commands/resources/ResourceCommands.h"

#include "adapters/CallAdapter.h"
#include "adapters/PortalService.h"
#include "commands/presentation/FirstById.h"
#include "commands/resources/UploadPostHelper.h"
#include "events/ZelvaneErrorEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "model/DataLocator.h"
#include "vo/FileData.h"
#include "vo/ResourceTypes.h"
#include "vo/RoomData.h"

namespace {

void raiseError(const QString &text)
{
    ZelvaneErrorEvent error(ZelvaneErrorEvent::ERROR, text);
    error.dispatch();
}

} // namespace

void AddFileCommand::execute(ResourceEvent &event)
{
    const FileDataPtr file = event.fileData;
    BindableList *files = DataLocator::getInstance()->files();
    if (file && files)
        files->addItem(vo::toVariant(file));
}

void UpdateFileCommand::execute(ResourceEvent &event)
{
    const FileDataPtr file = event.fileData;
    BindableList *files = DataLocator::getInstance()->files();
    if (!file || !files)
        return;
    const int index = firstIndexById<FileData>(files, file->ID);
    if (index >= 0)
        files->setItemAt(vo::toVariant(file), index);
}

void DeleteFileCommand::execute(ResourceEvent &event)
{
    BindableList *files = DataLocator::getInstance()->files();
    if (!files)
        return;
    const int index = firstIndexById<FileData>(files, event.resourceId);
    if (index >= 0)
        files->removeItemAt(index);
}

void ChangeFileStatusCommand::execute(ResourceEvent &event)
{
    DataLocator::getInstance()->setPresentationStatus(event.resourceStatus);
}

void DeleteFileLocalCommand::execute(ResourceEvent &event) { CallAdapter::DeleteFile(event.resourceId); }

void SetFileRightsLocalCommand::execute(ResourceEvent &event)
{
    auto &e = event;
    CallAdapter::SetFileRights(e.resourceId, e.allowDownload);
}

void ParseFileCommand::execute(ResourceEvent &event)
{
    auto &e = event;
    CallAdapter::ParseFile(e.resourceId, e.loadPresentation);
}

void AddResourceCommand::execute(ResourceEvent &event) { CallAdapter::AddResource(event.resourceId); }

void LoadFileDataCommand::execute(ResourceEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    model->setUploadingFile(false);
    auto file = FileDataPtr::create();
    file->ID = e.resourceId;
    file->parseWidth = model->resourceParseWidth();
    file->parseHeight = model->resourceParseHeight();
    CallAdapter::LoadFileData(file, e.loadPresentation);
}

void AddResourceToWhiteboardCommand::execute(Event &) {}

void UploadFileCommand::execute(ResourceEvent &event)
{
    auto &e = event;
    DataLocator *model = DataLocator::getInstance();
    model->setUploadingFile(true);
    m_loadPresentation = e.loadPresentation;

    const UserPtr user = model->user();
    const RoomDataPtr room = model->roomData();
    const UploadPostHelper::Fields fields{
        {QStringLiteral("user_id"), user ? user->ID : QStringLiteral("")},
        {QStringLiteral("room_id"), room ? room->ID : QStringLiteral("")},
        {QStringLiteral("file_name"), e.resourceName},
    };
    const QByteArray body = UploadPostHelper::getPostData(e.resourceName, e.fileBinaryData,
                                                          QStringLiteral("file"), fields);
    const QByteArray contentType = QByteArrayLiteral("multipart/form-data; boundary=")
        + UploadPostHelper::getBoundary().toLatin1();

    auto self = std::static_pointer_cast<UploadFileCommand>(shared_from_this());
    http::HttpService::instance()->postRaw(
        portal::methodUrl(METHOD), body, contentType,
        {{QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")}}, portal::selectionFor(METHOD),
        [self](const http::XmlElement &root) {
            const portal::Answer answer(root);
            const QString error = answer.text(QStringLiteral("error"));
            if (error == QLatin1String("none")) {
                ResourceEvent uploaded(ResourceEvent::UPLOADED, answer.text(QStringLiteral("id")));
                uploaded.loadPresentation = self->m_loadPresentation;
                uploaded.dispatch();
            } else {
                raiseError(error);
            }
        },
        // An answer that is no XML comes here too, like a transport error.
        [self](const http::Fault &fault) {
            portal::logFault(METHOD, fault);
            raiseError(portal::faultText(fault));
        });
}

void SearchResourceCommand::execute(ResourceEvent &event)
{
    auto &e = event;
    const QString type = e.resourceType;
    http::FormFields fields = portal::userRoomFields();
    fields.append({QStringLiteral("search_text"), e.searchText});
    fields.append({QStringLiteral("type"), type});
    auto self = shared_from_this();
    portal::post(
        METHOD, fields,
        [self, type](const portal::Answer &answer) {
            if (!answer.ok())
                return;
            // Every "resourse" inside every "resourses", spelt as the portal spells them.
            QList<portal::Element> found;
            for (const portal::Element &group :
                 portal::Answer::children(answer.root(), QStringLiteral("resourses")))
                found += portal::Answer::children(group, QStringLiteral("resourse"));
            DataLocator *model = DataLocator::getInstance();
            if (type == ResourceTypes::FILE)
                model->setFileFoundList(QVariant::fromValue(found));
            else
                model->setVideosFoundList(QVariant::fromValue(found));
        },
        [self](const http::Fault &fault) {
            DataLocator::getInstance()->setStatusText(portal::faultShort(fault));
        });
}
