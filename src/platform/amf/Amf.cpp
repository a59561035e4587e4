#include "AmfReader.h"

namespace amf {

ClassRegistry::~ClassRegistry() = default;

// Without bindings the reader creates records by class name and sets every member by name; the
// typed setters are never called.
const void *ClassRegistry::bindClass(const QString &) const { return nullptr; }
QVariant ClassRegistry::create(const void *, const void *&identity) const
{
    identity = nullptr;
    return {};
}
FieldBinding ClassRegistry::bind(const QString &, const QString &) const { return {}; }
void ClassRegistry::setBool(const void *, const FieldBinding &, bool) const {}
void ClassRegistry::setInt(const void *, const FieldBinding &, int) const {}
void ClassRegistry::setDouble(const void *, const FieldBinding &, double) const {}
void ClassRegistry::setString(const void *, const FieldBinding &, const QString &) const {}
void ClassRegistry::setValue(const void *, const FieldBinding &, const QVariant &) const {}

QString Error::toString() const
{
    QString s = QStringLiteral("AMF error at offset %1").arg(offset);
    if (marker >= 0)
        s += QStringLiteral(" (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0'));
    return s + QStringLiteral(": ") + message;
}

// ---------------------------------------------------------------------------------------
// Reader

Reader::Reader(QByteArrayView data, const ClassRegistry *registry, Limits limits)
    : d(std::make_unique<Private>())
{
    d->data = reinterpret_cast<const uchar *>(data.data());
    d->size = data.size();
    d->registry = registry;
    d->limits = limits;
}

Reader::~Reader() = default;

std::optional<QVariant> Reader::readAmf0() { return d->top<&Private::value0>(); }
std::optional<QVariant> Reader::readAmf3() { return d->top<&Private::value3>(); }

void Reader::resetAmf3() { d->resetAmf3(); }
bool Reader::atEnd() const { return d->pos >= d->size; }
qsizetype Reader::position() const { return d->pos; }
qsizetype Reader::decodedSize() const { return d->decoded; }

void Reader::skip(qsizetype bytes)
{
    if (d->failed)
        return;
    d->valueStart = d->pos;
    d->valueMarker = -1;
    if (d->need(bytes, "skip"))
        d->pos += bytes;
}

bool Reader::hasError() const { return d->failed; }
const Error &Reader::error() const { return d->error; }

} // namespace amf
