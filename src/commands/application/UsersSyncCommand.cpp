#include "commands/application/UsersSyncCommand.h"

#include "events/UsersSyncEvent.h"
#include "model/DataLocator.h"
#include "vo/User.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

void UsersSyncCommand::execute(Event &event)
{
    if (auto *sync = dynamic_cast<UsersSyncEvent *>(&event))
        rebuild(sync->usersData);
}

void UsersSyncCommand::rebuild(const QVariantMap &usersData)
{
    DataLocator *model = DataLocator::getInstance();
    if (!model->users())
        model->setUsers(new BindableList);
    if (!model->lectors())
        model->setLectors(new BindableList);
    BindableList *users = model->users();
    BindableList *lectors = model->lectors();

    users->disableAutoUpdate();
    lectors->disableAutoUpdate();

    const UserPtr own = model->user();
    QVariantList front;
    QVariantList lectorList;
    QList<UserPtr> others;
    for (auto it = usersData.constBegin(); it != usersData.constEnd(); ++it) {
        const UserPtr record = vo::cast<User>(it.value());
        if (!record)
            continue; // a slot that holds no participant
        if (own && record->ID == own->ID)
            own->setAsking(record->asking());
        if (record->isManager() || record->asking()) {
            front.prepend(vo::toVariant(record));
            if (record->isManager() && record->roles.contains(QStringLiteral("lector")))
                lectorList.append(vo::toVariant(record));
        } else {
            others.append(record);
        }
    }

    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseSensitive);
    std::stable_sort(others.begin(), others.end(), [&collator](const UserPtr &a, const UserPtr &b) {
        const bool handA = a->emotion == 1;
        const bool handB = b->emotion == 1;
        if (handA != handB)
            return handA;
        return collator.compare(a->username, b->username) < 0;
    });
    for (const UserPtr &u : others)
        front.append(vo::toVariant(u));

    users->setSource(front);
    lectors->setSource(lectorList);
    users->enableAutoUpdate(BindableList::Release::AsReset);
    lectors->enableAutoUpdate(BindableList::Release::AsReset);
}
