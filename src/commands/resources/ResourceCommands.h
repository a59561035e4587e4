#pragma once

#include "framework/Command.h"
#include "events/presentation/ResourceEvent.h"

#include <QString>

// The room's files as the server announces them, file actions sent to the server, the
// upload and the resource search. Files match by ID (first match; non-files skipped).

class AddFileCommand : public TypedCommand<ResourceEvent> // "FilesAdd": appends, even for a known id
{
public:
    void execute(ResourceEvent &event) override;
};

class UpdateFileCommand : public TypedCommand<ResourceEvent> // "FilesUpdate": replaces the first match
{
public:
    void execute(ResourceEvent &event) override;
};

class DeleteFileCommand : public TypedCommand<ResourceEvent> // "FileDelete": removes the first match
{
public:
    void execute(ResourceEvent &event) override;
};

class ChangeFileStatusCommand : public TypedCommand<ResourceEvent> // "ResourceStatusChange"
{
public:
    void execute(ResourceEvent &event) override;
};

class DeleteFileLocalCommand : public TypedCommand<ResourceEvent> // "FileDeleteLocal"
{
public:
    void execute(ResourceEvent &event) override;
};

class SetFileRightsLocalCommand : public TypedCommand<ResourceEvent> // "SetRights"
{
public:
    void execute(ResourceEvent &event) override;
};

class ParseFileCommand : public TypedCommand<ResourceEvent> // "Parse"
{
public:
    void execute(ResourceEvent &event) override;
};

class AddResourceCommand : public TypedCommand<ResourceEvent> // "ResourceSelected"
{
public:
    void execute(ResourceEvent &event) override;
};

// "FileUploaded": the upload is over; hands the file id and parse size to the server.
class LoadFileDataCommand : public TypedCommand<ResourceEvent>
{
public:
    void execute(ResourceEvent &event) override;
};

// "AddResourseToWhiteBoard": nothing to do on this client.
class AddResourceToWhiteboardCommand : public Command
{
public:
    void execute(Event &event) override;
};

// "LocalFileSelected": posts the file as a multipart body to the portal's UploadFile;
// success raises "FileUploaded", a refusal or a transport error "ApplicationError".
class UploadFileCommand : public TypedCommand<ResourceEvent>
{
public:
    static inline const QString METHOD = QStringLiteral("UploadFile");
    void execute(ResourceEvent &event) override;

private:
    bool m_loadPresentation = false;
};

// "SearchResource": the portal's resource library; the found `resourse` elements go to
// fileFoundList for "File", else to videosFoundList.
class SearchResourceCommand : public TypedCommand<ResourceEvent>
{
public:
    static inline const QString METHOD = QStringLiteral("SearchResource");
    void execute(ResourceEvent &event) override;
};
