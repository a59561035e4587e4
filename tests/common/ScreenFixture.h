#pragma once

// What the screen tests share: a capturing command for the events a screen raises, and a
// window that shows one QML snippet of the screens' module.
#include "framework/Command.h"
#include "framework/Dispatcher.h"
#include "framework/Event.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/media/ScreenCaptureEvent.h"
#include "events/media/UserVideoEvent.h"
#include "vo/ChatMessage.h"
#include "vo/ScreenCaptureData.h"
#include "vo/SimpleUserData.h"
#include "vo/UserVideoData.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QtTest>

#include <memory>

// Every event of the captured types, in order, with the payload the tests look at.
struct Raised
{
    QString type;
    QString text;   // a chat message's text
    QString userId; // a typing notice's participant
    QString shortname;
    QObject *record = nullptr;
};

inline QList<Raised> &raised()
{
    static QList<Raised> list;
    return list;
}

class CaptureCommand : public Command
{
public:
    void execute(Event &event) override
    {
        Raised r;
        r.type = event.type;
        if (auto *e = dynamic_cast<ChatMessageEvent *>(&event)) {
            if (e->messageData)
                r.text = e->messageData->property("text").toString();
            if (e->userData) {
                r.userId = e->userData->property("userId").toString();
                r.shortname = e->userData->property("shortname").toString();
            }
        } else if (auto *e = dynamic_cast<UserVideoEvent *>(&event)) {
            r.record = e->videoData.data();
        } else if (auto *e = dynamic_cast<ScreenCaptureEvent *>(&event)) {
            r.record = e->screenCaptureData.data();
        }
        raised().append(r);
    }
};

// Routes the types to the capturing command while it lives (a mapping already there is
// replaced for the rest of the test).
class Capturing
{
public:
    explicit Capturing(const QStringList &types)
        : m_types(types)
    {
        raised().clear();
        for (const QString &type : types) {
            Dispatcher::instance().removeCommand(type);
            Dispatcher::instance().addCommand<CaptureCommand>(type);
        }
    }
    ~Capturing()
    {
        for (const QString &type : m_types)
            Dispatcher::instance().removeCommand(type);
    }
    QStringList types() const
    {
        QStringList out;
        for (const Raised &r : raised())
            out.append(r.type);
        return out;
    }

private:
    QStringList m_types;
};

// A window of the given size showing `qml` (imports of the screens' modules included).
class ScreenWindow
{
public:
    ScreenWindow(QQmlEngine &engine, const QByteArray &qml, QSize size,
                 const QVariantMap &properties = QVariantMap())
    {
        window.resize(size);
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Zelvane.Model\nimport Zelvane.View\n" + qml,
            QUrl(QStringLiteral("qrc:/screen-test.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
        if (!root) {
            qWarning() << component.errors();
            return;
        }
        root->setParentItem(window.contentItem());
        root->setSize(size);
        window.show();
    }
    template <class T = QQuickItem>
    T *find(const char *name) const
    {
        return root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};
