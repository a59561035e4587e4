#pragma once

#include "vo/VO.h"

// The window visibility flags of the model.
class StateVO : public QObject
{
    Q_OBJECT
    ZV_BINDABLE(bool, showVideoWindow, ShowVideoWindow, true)
    ZV_BINDABLE(bool, showUsersWindow, ShowUsersWindow, true)
    ZV_BINDABLE(bool, showFilesWindow, ShowFilesWindow, true)
    ZV_BINDABLE(bool, showPresentationsWindow, ShowPresentationsWindow, true)
    ZV_BINDABLE(bool, showPresentationWindow, ShowPresentationWindow, true)

public:
    explicit StateVO(QObject *parent = nullptr)
        : QObject(parent)
    {}
};
