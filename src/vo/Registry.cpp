#include "vo/Registry.h"

#include "vo/Records.h"

#include <QMetaType>
#include <QSequentialIterable>

#include <cmath>
#include <limits>

namespace vo {

namespace detail {
void ensureRegistered() { (void)Registry::instance(); }
} // namespace detail

namespace {

bool isNullValue(const QVariant &v) { return !v.isValid() || v.typeId() == QMetaType::Nullptr; }

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

// Whether a list or object field's value holds nothing (any list type: lists of records are
// sequential containers to the meta-type system).
bool isEmptyList(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return static_cast<const QStringList *>(v.constData())->isEmpty();
    case QMetaType::QVariantList:
        return static_cast<const QVariantList *>(v.constData())->isEmpty();
    case QMetaType::QVariantMap:
        return static_cast<const QVariantMap *>(v.constData())->isEmpty();
    default:
        break;
    }
    if (v.canConvert<QSequentialIterable>())
        return v.value<QSequentialIterable>().size() == 0;
    return false;
}

template <class N>
bool toInteger(const QVariant &v, QVariant &out)
{
    if (isNullValue(v)) {
        out = QVariant::fromValue(N(0));
        return true;
    }
    if (v.typeId() == QMetaType::Bool) {
        out = QVariant::fromValue(N(v.toBool() ? 1 : 0));
        return true;
    }
    if (!isNumber(v))
        return false;
    const double d = v.toDouble();
    N n = 0;
    if (std::isfinite(d)) {
        const double lo = double(std::numeric_limits<N>::min());
        const double hi = double(std::numeric_limits<N>::max());
        n = d <= lo ? std::numeric_limits<N>::min() : d >= hi ? std::numeric_limits<N>::max() : N(d);
    }
    // Exact for integers that a double would round.
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
        const qlonglong l = v.toLongLong();
        if (l >= qlonglong(std::numeric_limits<N>::min()) && l <= qlonglong(std::numeric_limits<N>::max()))
            n = N(l);
    }
    out = QVariant::fromValue(n);
    return true;
}

QString numberText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 17);
    return v.toString();
}

template <class T>
QVariant recordToWire(const QVariant &v)
{
    return toVariant(v.value<QSharedPointer<T>>());
}

template <class T>
bool recordFromWire(const QVariant &in, QVariant &out)
{
    if (isNullValue(in)) {
        out = QVariant::fromValue(QSharedPointer<T>());
        return true;
    }
    const QSharedPointer<T> p = cast<T>(in);
    if (!p)
        return false; // no record, or one of an incompatible type
    out = QVariant::fromValue(p);
    return true;
}

template <class T>
QVariant listToWire(const QVariant &v)
{
    const auto list = v.value<QList<QSharedPointer<T>>>();
    QVariantList items;
    items.reserve(list.size());
    for (const auto &p : list)
        items.append(toVariant(p));
    return items;
}

template <class T>
bool listFromWire(const QVariant &in, QVariant &out)
{
    QList<QSharedPointer<T>> list;
    if (!isNullValue(in)) {
        QVariantList items;
        if (!amf::arrayItems(in, items))
            return false;
        list.reserve(items.size());
        // An entry that is no record of the element type stays a null entry, so positions
        // (and the null entries of deleted shapes) are kept.
        for (const QVariant &item : std::as_const(items))
            list.append(cast<T>(item));
    }
    out = QVariant::fromValue(list);
    return true;
}

} // namespace

const Registry &Registry::instance()
{
    static const Registry registry;
    return registry;
}

Registry::Registry()
{
    // The class names agreed with the server: one line per record, the C++ class name
    // unless given.
    add<User>();
    add<SimpleUserData>();
    add<EmotionData>();
    add<RoomData>();
    add<ChatMessage>();
    add<MediaData>();
    add<UserVideoData>();
    add<SoundData>();
    add<ScreenCaptureData>();
    add<FileData>();
    add<RecordInfo>();
    add<RecordItem>();
    add<ShapeVO>();
    add<TextBoxVO>();
    add<ImageVO>();
    add<SVGVO>();
    add<VideoVO>();
    add<PointVO>();
    add<Slide>();
    add<Presentation>();
    add<PointerData>();
    add<WindowsStatesData>();
    add<WindowState>();
    add<Poll>();
    add<Question>();
    add<QuestionEntry>();
    add<QuestionAnswer>();
    add<Test>();
    add<TestQuestion>();

    qRegisterMetaType<QSharedPointer<VO>>();
    for (auto &c : m_classes)
        reflect(*c);
}

Registry::~Registry() = default;

template <class T>
void Registry::add(const QString &name)
{
    auto info = std::make_unique<ClassInfo>();
    info->name = name.isEmpty() ? QString::fromLatin1(T::staticMetaObject.className()) : name;
    info->meta = &T::staticMetaObject;
    info->make = [] { return QSharedPointer<VO>(QSharedPointer<T>::create()); };
    // Registering the smart pointer type also registers its conversion to QObject*.
    const int ptrId = qRegisterMetaType<QSharedPointer<T>>();
    const int listId = qRegisterMetaType<QList<QSharedPointer<T>>>();
    m_ops.insert(ptrId, TypeOps{&T::staticMetaObject, false, &recordToWire<T>, &recordFromWire<T>});
    m_ops.insert(listId, TypeOps{&T::staticMetaObject, true, &listToWire<T>, &listFromWire<T>});
    Q_ASSERT(!m_byName.contains(info->name));
    m_byName.insert(info->name, info.get());
    m_byMeta.insert(info->meta, info.get());
    m_classes.push_back(std::move(info));
}

namespace {

// A property written or read through the meta-call with a value of its own type, as
// QMetaProperty does after it has converted a QVariant; no QVariant on the way. (Field is
// Registry's own type, deduced here.)
template <class Field>
void metaCall(QObject *obj, const Field &f, QMetaObject::Call call, void *value)
{
    int status = -1;
    int flags = 0;
    void *argv[] = {value, nullptr, &status, &flags};
    if (f.call)
        f.call(obj, call, f.localIndex, argv);
    else
        QMetaObject::metacall(obj, call, f.propertyIndex, argv);
}

template <class Field>
void metaWrite(QObject *obj, const Field &f, const void *value)
{
    metaCall(obj, f, QMetaObject::WriteProperty, const_cast<void *>(value));
}

template <class Field>
void metaRead(QObject *obj, const Field &f, void *value)
{
    metaCall(obj, f, QMetaObject::ReadProperty, value);
}

} // namespace

void Registry::reflect(ClassInfo &info)
{
    const QMetaObject *meta = info.meta;
    const QSharedPointer<VO> fresh = info.make();
    // Properties are indexed base class first; QObject's own (objectName) are not fields.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        Field f;
        f.property = meta->property(i);
        f.propertyIndex = i;
        if (const QMetaObject *owner = f.property.enclosingMetaObject(); owner && owner->d.static_metacall) {
            f.call = owner->d.static_metacall;
            f.localIndex = i - owner->propertyOffset();
        }
        f.name = QString::fromLatin1(f.property.name());
        const int id = f.property.metaType().id();
        switch (id) {
        case QMetaType::Bool:
            f.kind = Kind::Bool;
            break;
        case QMetaType::Int:
            f.kind = Kind::Int;
            break;
        case QMetaType::UInt:
            f.kind = Kind::UInt;
            break;
        case QMetaType::Double:
            f.kind = Kind::Double;
            break;
        case QMetaType::QString: {
            f.kind = Kind::String;
            QString initial;
            metaRead(fresh.data(), f, &initial);
            f.defaultNull = initial.isNull();
            f.defaultEmpty = initial.isEmpty();
            break;
        }
        case QMetaType::QStringList:
            f.kind = Kind::StringList;
            break;
        case QMetaType::QVariantList:
            f.kind = Kind::List;
            break;
        case QMetaType::QVariantMap:
            f.kind = Kind::Map;
            break;
        case QMetaType::QVariant:
            f.kind = Kind::Any;
            break;
        default: {
            const auto it = m_ops.constFind(id);
            if (it != m_ops.constEnd()) {
                f.kind = Kind::Record;
                f.ops = &it.value();
            } else {
                qWarning("vo::Registry: field %s::%s has a type without a wire form", meta->className(),
                         f.property.name());
            }
        }
        }
        const bool listLike = f.kind == Kind::StringList || f.kind == Kind::List || f.kind == Kind::Map
            || (f.kind == Kind::Record && f.ops->list);
        if (listLike) {
            Q_ASSERT(info.fields.size() < 64);
            f.nullBit = quint64(1) << info.fields.size();
        }
        info.index.insert(f.name, int(info.fields.size()));
        info.names.append(f.name);
        info.fields.push_back(f);
    }
}

const Registry::ClassInfo *Registry::infoOf(const QMetaObject *meta) const
{
    for (; meta; meta = meta->superClass()) {
        if (const ClassInfo *c = m_byMeta.value(meta))
            return c;
    }
    return nullptr;
}

const Registry::ClassInfo *Registry::infoOf(const QVariant &record, VO **out) const
{
    // The variant keeps the record alive while the caller holds it: a plain pointer will do
    // and spares a reference count per field on large messages.
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    VO *p = record.metaType() == canonical
        ? static_cast<const QSharedPointer<VO> *>(record.constData())->data()
        : cast<VO>(record).data();
    if (!p)
        return nullptr;
    const ClassInfo *c = infoOf(p->metaObject());
    if (out)
        *out = p;
    return c;
}

QString Registry::className(const QVariant &value) const
{
    const ClassInfo *c = infoOf(value, nullptr);
    return c ? c->name : QString();
}

QString Registry::className(const QMetaObject *meta) const
{
    const ClassInfo *c = infoOf(meta);
    return c ? c->name : QString();
}

QStringList Registry::fieldNames(const QVariant &record) const
{
    const ClassInfo *c = infoOf(record, nullptr);
    return c ? c->names : QStringList();
}

QVariant Registry::field(const QVariant &record, const QString &name) const
{
    VO *obj = nullptr;
    const ClassInfo *c = infoOf(record, &obj);
    if (!c)
        return {};
    const int i = c->index.value(name, -1);
    if (i < 0)
        return {};
    const Field &f = c->fields[size_t(i)];
    const QVariant v = f.property.read(obj);
    if (f.nullBit && (obj->nullWhenEmpty & f.nullBit) && isEmptyList(v))
        return QVariant::fromValue(nullptr);
    switch (f.kind) {
    case Kind::StringList: {
        QVariantList items;
        const QStringList list = v.toStringList();
        items.reserve(list.size());
        for (const QString &s : list)
            items.append(s);
        return items;
    }
    case Kind::Record:
        return f.ops->toWire(v);
    case Kind::Unsupported:
        return QVariant::fromValue(nullptr);
    default:
        return v;
    }
}

QVariant Registry::create(const QString &className) const
{
    const void *identity = nullptr;
    const ClassInfo *c = m_byName.value(className);
    return c ? create(c, identity) : QVariant();
}

const void *Registry::bindClass(const QString &className) const { return m_byName.value(className); }

QVariant Registry::create(const void *boundClass, const void *&identity) const
{
    // The new pointer moves into the canonical variant form: no reference counting on the way.
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    QSharedPointer<VO> record = static_cast<const ClassInfo *>(boundClass)->make();
    identity = record.data();
    QVariant v(canonical);
    *static_cast<QSharedPointer<VO> *>(v.data()) = std::move(record);
    return v;
}

void Registry::setField(const QVariant &record, const QString &name, const QVariant &value) const
{
    VO *obj = nullptr;
    const ClassInfo *c = infoOf(record, &obj);
    if (!c)
        return;
    const int i = c->index.value(name, -1);
    if (i >= 0)
        convertAndWrite(obj, c->fields[size_t(i)], value);
}

void Registry::convertAndWrite(VO *obj, const Field &f, const QVariant &value) const
{
    QVariant out;
    if (!convert(f, value, out))
        return;
    if (f.nullBit) {
        if (isNullValue(value))
            obj->nullWhenEmpty |= f.nullBit;
        else
            obj->nullWhenEmpty &= ~f.nullBit;
    }
    if (f.kind == Kind::String) {
        writeString(obj, f, *static_cast<const QString *>(out.constData()));
        return;
    }
    f.property.write(obj, out);
}

bool Registry::convert(const Field &f, const QVariant &value, QVariant &out) const
{
    switch (f.kind) {
    case Kind::Bool:
        if (isNullValue(value))
            out = false;
        else if (value.typeId() == QMetaType::Bool || isNumber(value))
            out = value.toBool();
        else
            return false;
        break;
    case Kind::Int:
        if (!toInteger<int>(value, out))
            return false;
        break;
    case Kind::UInt:
        if (!toInteger<uint>(value, out))
            return false;
        break;
    case Kind::Double:
        if (isNullValue(value))
            out = std::numeric_limits<double>::quiet_NaN();
        else if (isNumber(value))
            out = value.toDouble();
        else
            return false;
        break;
    case Kind::String:
        if (isNullValue(value))
            out = QString();
        else if (value.typeId() == QMetaType::QString)
            out = value;
        else if (isNumber(value))
            out = numberText(value); // a numeric id sent as a number
        else
            return false;
        break;
    case Kind::StringList: {
        QStringList list;
        if (!isNullValue(value)) {
            QVariantList items;
            if (!amf::arrayItems(value, items))
                return false;
            list.reserve(items.size());
            for (const QVariant &item : std::as_const(items)) {
                if (item.typeId() == QMetaType::QString)
                    list.append(item.toString());
                else if (isNumber(item))
                    list.append(numberText(item));
                else
                    list.append(QString());
            }
        }
        out = list;
        break;
    }
    case Kind::List: {
        QVariantList items;
        if (!isNullValue(value) && !amf::arrayItems(value, items))
            return false;
        out = items;
        break;
    }
    case Kind::Map:
        if (isNullValue(value)) {
            out = QVariantMap();
        } else if (value.typeId() == QMetaType::QVariantMap) {
            out = value;
        } else if (value.metaType() == QMetaType::fromType<amf::EcmaArray>()) {
            const amf::EcmaArray a = value.value<amf::EcmaArray>();
            QVariantMap m;
            for (int k = 0; k < a.dense.size(); ++k)
                m.insert(QString::number(k), a.dense.at(k));
            for (const auto &e : a.associative)
                m.insert(e.first, e.second);
            out = m;
        } else {
            return false;
        }
        break;
    case Kind::Any:
        out = value;
        break;
    case Kind::Record:
        if (!f.ops->fromWire(value, out))
            return false;
        break;
    case Kind::Unsupported:
        return false;
    }
    return true;
}

void Registry::writeString(VO *obj, const Field &f, const QString &value) const
{
    // A generated MEMBER write compares with ==, for which a null and an empty text are
    // equal: step through another value so that null and "" both arrive as sent.
    if (value.isEmpty()) {
        QString now;
        metaRead(obj, f, &now);
        if (now.isEmpty() && now.isNull() != value.isNull()) {
            const QString other = QStringLiteral("\x01");
            metaWrite(obj, f, &other);
        }
    }
    metaWrite(obj, f, &value);
}

amf::FieldBinding Registry::bind(const QString &className, const QString &member) const
{
    const ClassInfo *c = m_byName.value(className);
    if (!c)
        return {};
    const int i = c->index.value(member, -1);
    if (i < 0)
        return {amf::FieldBinding::Value, nullptr}; // an unknown member is ignored
    const Field &f = c->fields[size_t(i)];
    switch (f.kind) {
    case Kind::Bool:
        return {amf::FieldBinding::Bool, &f};
    case Kind::Int:
        return {amf::FieldBinding::Int, &f};
    case Kind::Double:
        return {amf::FieldBinding::Double, &f};
    case Kind::String:
        return {amf::FieldBinding::String, &f};
    case Kind::Unsupported:
        return {amf::FieldBinding::Value, nullptr};
    default:
        return {amf::FieldBinding::Value, &f};
    }
}

namespace {
VO *boundRecord(const void *record) { return static_cast<VO *>(const_cast<void *>(record)); }
} // namespace

void Registry::setBool(const void *record, const amf::FieldBinding &b, bool value) const
{
    metaWrite(boundRecord(record), *static_cast<const Field *>(b.field), &value);
}

void Registry::setInt(const void *record, const amf::FieldBinding &b, int value) const
{
    metaWrite(boundRecord(record), *static_cast<const Field *>(b.field), &value);
}

void Registry::setDouble(const void *record, const amf::FieldBinding &b, double value) const
{
    metaWrite(boundRecord(record), *static_cast<const Field *>(b.field), &value);
}

void Registry::setString(const void *record, const amf::FieldBinding &b, const QString &value) const
{
    // A new record already holds an empty text as sent: most texts of a record travel empty.
    const Field &f = *static_cast<const Field *>(b.field);
    if (value.isEmpty() && f.defaultEmpty && value.isNull() == f.defaultNull)
        return;
    writeString(boundRecord(record), f, value);
}

void Registry::setValue(const void *record, const amf::FieldBinding &b, const QVariant &value) const
{
    if (b.field)
        convertAndWrite(boundRecord(record), *static_cast<const Field *>(b.field), value);
}

const void *Registry::identity(const QVariant &record) const
{
    static const QMetaType canonical = QMetaType::fromType<QSharedPointer<VO>>();
    if (record.metaType() == canonical)
        return static_cast<const QSharedPointer<VO> *>(record.constData())->data();
    VO *obj = nullptr;
    infoOf(record, &obj);
    return obj;
}

QStringList Registry::classNames() const
{
    QStringList names;
    for (const auto &c : m_classes)
        names.append(c->name);
    return names;
}

QString Registry::baseClassName(const QString &className) const
{
    const ClassInfo *c = m_byName.value(className);
    if (!c)
        return {};
    const ClassInfo *base = infoOf(c->meta->superClass());
    return base ? base->name : QString();
}

QStringList Registry::fieldsOf(const QString &className) const
{
    const ClassInfo *c = m_byName.value(className);
    return c ? c->names : QStringList();
}

QString Registry::typeText(const Field &f) const
{
    switch (f.kind) {
    case Kind::Bool:
        return QStringLiteral("boolean");
    case Kind::Int:
        return QStringLiteral("integer");
    case Kind::UInt:
        return QStringLiteral("integer (unsigned)");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::String:
        return QStringLiteral("string");
    case Kind::StringList:
        return QStringLiteral("array of string");
    case Kind::List:
        return QStringLiteral("array");
    case Kind::Map:
        return QStringLiteral("object");
    case Kind::Any:
        return QStringLiteral("any");
    case Kind::Record: {
        const QString element = className(f.ops->element);
        return f.ops->list ? QStringLiteral("array of ") + element : element;
    }
    case Kind::Unsupported:
        break;
    }
    return QStringLiteral("null");
}

QString Registry::fieldType(const QString &className, const QString &field) const
{
    const ClassInfo *c = m_byName.value(className);
    if (!c)
        return {};
    const int i = c->index.value(field, -1);
    return i < 0 ? QString() : typeText(c->fields[size_t(i)]);
}

} // namespace vo
