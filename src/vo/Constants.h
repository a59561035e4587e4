#pragma once

#include <QString>

// Status codes of a file or of a presentation's conversion.
struct FileStatus
{
    static constexpr int NONE = 0;
    static constexpr int NORMAL = 1; // ready
    static constexpr int UPLOADING = 2;
    static constexpr int PROCESSING = 3; // being converted
    static constexpr int ERROR = 4;
};

// Kinds of resource search.
struct ResourceTypes
{
    static inline const QString FILE = QStringLiteral("File"); // the default of a search
    static inline const QString VIDEO = QStringLiteral("LibraryVideo");
};

// Role names found in User::roles.
struct UserRoles
{
    static inline const QString USER = QStringLiteral("user");
    static inline const QString ADMIN = QStringLiteral("admin");
    static inline const QString TUTOR = QStringLiteral("tutor");
    static inline const QString LECTOR = QStringLiteral("lector");
    static inline const QString PREPARATION = QStringLiteral("preparation");
};

// Whiteboard tool codes; the selected tool starts at MOUSE. There are no codes "5" and "6".
struct DrawingTools
{
    static inline const QString NONE = QStringLiteral("-1");
    static inline const QString MOUSE = QStringLiteral("0");
    static inline const QString DELETE = QStringLiteral("1");
    static inline const QString CLEAR = QStringLiteral("2");
    static inline const QString RECTANGLE = QStringLiteral("3");
    static inline const QString ELLIPSE = QStringLiteral("4");
    static inline const QString BRUSH = QStringLiteral("7");
    static inline const QString TEXT = QStringLiteral("8");
    static inline const QString SVG = QStringLiteral("9");
    static inline const QString VIDEO = QStringLiteral("10");
};
