#pragma once

// Records which fields of the model notify a change while it lives.
#include "model/DataLocator.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

class ModelWatch
{
public:
    explicit ModelWatch(DataLocator *model)
    {
        const QMetaObject *meta = model->metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal())
                m_spies.push_back({QString::fromLatin1(property.name()),
                                   std::make_unique<QSignalSpy>(model, property.notifySignal())});
        }
    }

    // Names of the fields that notified, in field order.
    QStringList changed() const
    {
        QStringList names;
        for (const auto &[name, spy] : m_spies)
            if (!spy->isEmpty())
                names << name;
        return names;
    }

private:
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> m_spies;
};
