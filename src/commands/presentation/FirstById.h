#pragma once

#include "framework/BindableList.h"
#include "vo/VO.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

// How the lists that the server changes item by item are searched: records match by ID
// (text equality), only the first match counts, and null entries or records of another
// kind are passed over. Both give the index, or -1.

template <class T>
int firstIndexById(const BindableList *list, const QString &id)
{
    if (!list)
        return -1;
    const QVariantList &items = list->toList();
    for (int i = 0; i < items.size(); ++i) {
        const QSharedPointer<T> item = vo::cast<T>(items.at(i));
        if (item && item->ID == id)
            return i;
    }
    return -1;
}

template <class T>
int firstIndexById(const QList<QSharedPointer<T>> &array, const QString &id)
{
    for (int i = 0; i < array.size(); ++i) {
        if (array.at(i) && array.at(i)->ID == id)
            return i;
    }
    return -1;
}
