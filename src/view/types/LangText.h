#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Text lookup for QML: Lang.getConstant("key") gives the bundle's text, or the key.
class LangText : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Lang)
    QML_SINGLETON
    Q_PROPERTY(QString locale READ locale CONSTANT)

public:
    explicit LangText(QObject *parent = nullptr);

    Q_INVOKABLE QString getConstant(const QString &key) const;
    QString locale() const;
};
