#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <cmath>

// "Different value" as bindings see it, for every field that notifies on change:
// NaN equals NaN, a null text differs from "", objects compare by identity.
namespace valuechange {

template <class T>
inline bool same(const T &a, const T &b)
{
    return a == b;
}
inline bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
inline bool same(const QString &a, const QString &b) { return a.isNull() == b.isNull() && a == b; }
inline bool same(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

// Gives the slot the value when it differs from the one held; says whether it did.
template <class T>
inline bool assign(T &slot, const T &value)
{
    if (same(slot, value))
        return false;
    slot = value;
    return true;
}
template <class T>
inline bool assign(QPointer<T> &slot, T *value)
{
    if (slot.data() == value)
        return false;
    slot = value;
    return true;
}

} // namespace valuechange
