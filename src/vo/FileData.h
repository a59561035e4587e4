#pragma once

#include "vo/VO.h"

// One file of the room. status holds a FileStatus code.
class FileData : public VO
{
    Q_OBJECT
    Q_PROPERTY(QString ID MEMBER ID)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(bool allowDownload MEMBER allowDownload)
    Q_PROPERTY(QString ownerID MEMBER ownerID)
    Q_PROPERTY(QString ownerName MEMBER ownerName)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(bool parsed MEMBER parsed)
    Q_PROPERTY(int parseWidth MEMBER parseWidth)
    Q_PROPERTY(int parseHeight MEMBER parseHeight)
    Q_PROPERTY(int status MEMBER status)

public:
    explicit FileData(QObject *parent = nullptr)
        : VO(parent)
    {}

    // File types.
    static inline const QString SWF = QStringLiteral("swf");
    static inline const QString IMAGE = QStringLiteral("img");
    static inline const QString POWERPOINT = QStringLiteral("ppt");
    static inline const QString DOC = QStringLiteral("doc");
    static inline const QString EXCEL = QStringLiteral("excel");
    static inline const QString SOUND = QStringLiteral("sound");
    static inline const QString VIDEO = QStringLiteral("video");
    static inline const QString PDF = QStringLiteral("pdf");
    static inline const QString UNKNOWN = QStringLiteral("file");
    static inline const QString ZELVANE_PRESENTATION = QStringLiteral("zvp"); // the service's own format
    static inline const QString LIBRARY_VIDEO = QStringLiteral("library_video");

    QString ID;
    QString name;
    QString url;
    bool allowDownload = false;
    QString ownerID;
    QString ownerName;
    QString type;
    bool parsed = false;
    int parseWidth = 720;
    int parseHeight = 540;
    int status = 0;
};
