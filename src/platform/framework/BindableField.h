#pragma once

#include "framework/SameValue.h"

// The setter setX(value) that notifies xChanged when the value differs, and the signal.
#define ZV_NOTIFYING_SETTER_(Param, name, Name)                                                              \
    void set##Name(Param value)                                                                              \
    {                                                                                                        \
        if (valuechange::assign(m_##name, value))                                                            \
            emit name##Changed();                                                                            \
    }                                                                                                        \
    Q_SIGNAL void name##Changed();

// A bindable field with its default: getter named as the field, setter setX that notifies
// only on a different value, and the xChanged signal. Leaves the class in its private
// section.
#define ZV_BINDABLE(Type, name, Name, initial)                                                               \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)                                     \
public:                                                                                                      \
    Type name() const { return m_##name; }                                                                   \
    ZV_NOTIFYING_SETTER_(const Type &, name, Name)                                                           \
                                                                                                             \
private:                                                                                                     \
    Type m_##name = initial;
