/*
 * Passes QML's lookups on to the static Lang functions, keeping no state itself.
 */
#include "LangText.h"

#include "Lang.h"

LangText::LangText(QObject *parent)
    : QObject(parent)
{}

QString LangText::getConstant(const QString &key) const { return Lang::getConstant(key); }

QString LangText::locale() const { return Lang::locale(); }
