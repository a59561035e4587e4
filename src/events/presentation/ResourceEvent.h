#pragma once

#include "framework/Event.h"
#include "vo/Forward.h"

#include <QByteArray>

// Files of the room: server notices, uploads, rights and search.
class ResourceEvent : public Event
{
public:
    static inline const QString ADD = QStringLiteral("FilesAdd");
    static inline const QString UPDATE = QStringLiteral("FilesUpdate");
    static inline const QString DELETE = QStringLiteral("FileDelete");
    static inline const QString STATUS_CHANGE = QStringLiteral("ResourceStatusChange");
    static inline const QString LOCAL_FILE_SELECTED = QStringLiteral("LocalFileSelected");
    static inline const QString UPLOADED = QStringLiteral("FileUploaded");
    static inline const QString SELECTED = QStringLiteral("ResourceSelected");
    static inline const QString DELETE_LOCAL = QStringLiteral("FileDeleteLocal");
    static inline const QString PARSE = QStringLiteral("Parse");
    static inline const QString SET_RIGHTS = QStringLiteral("SetRights");
    static inline const QString SEARCH = QStringLiteral("SearchResource");
    // The misspelling is part of the type text.
    static inline const QString ADD_RESOURCE_TO_WHITEBOARD = QStringLiteral("AddResourseToWhiteBoard");

    explicit ResourceEvent(const QString &type, const QString &resourceId = QString())
        : Event(type)
        , resourceId(resourceId)
    {}

    QString resourceId;
    // File name of an upload.
    QString resourceName;
    QByteArray fileBinaryData;
    QString searchText;
    // A ResourceTypes value.
    QString resourceType = QStringLiteral("File");
    // A FileStatus value: the presentation's conversion status.
    int resourceStatus = 0;
    FileDataPtr fileData;
    bool allowDownload = false;
    // Open the converted file as the presentation.
    bool loadPresentation = false;
};
