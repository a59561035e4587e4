/*
 * Holds the fallback behaviour of ClassRegistry, the text of an Error and the public face of
 * Reader, which forwards to its Private. The registry defaults all answer "no binding", so a
 * registry that implements just the pure virtual methods still works, by name. Both read methods
 * run through the same top() template, given the AMF0 or the AMF3 value function.
 */
#include "AmfReader.h"

namespace amf {

ClassRegistry::~ClassRegistry() = default;

// Without bindings the reader creates records by class name and sets every member by name; the
// typed setters are never called.
const void *ClassRegistry::bindClass(const QString &) const { return nullptr; }
QVariant ClassRegistry::create(const void *, const void *&identity) const
{
    // Set even though nothing is created, so the caller's pointer is never left uninitialised.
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
    // Marker 10 is written as 0x0a, padded to two hex digits; -1 leaves the part out.
    if (marker >= 0)
        s += QStringLiteral(" (marker 0x%1)").arg(marker, 2, 16, QLatin1Char('0'));
    return s + QStringLiteral(": ") + reason;
}

// ---------------------------------------------------------------------------------------
// Reader

Reader::Reader(QByteArrayView data, const ClassRegistry *registry, Limits limits)
    : d(std::make_unique<Private>())
{
    d->in = support::ByteCursor(data);
    d->registry = registry;
    d->limits = limits;
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares it.
Reader::~Reader() = default;

support::Expected<QVariant, Error> Reader::readAmf0() { return d->top<&Private::value0>(); }
support::Expected<QVariant, Error> Reader::readAmf3() { return d->top<&Private::value3>(); }

void Reader::resetAmf3() { d->resetAmf3(); }
bool Reader::atEnd() const { return d->in.atEnd(); }
qsizetype Reader::position() const { return d->in.position(); }
qsizetype Reader::decodedSize() const { return d->decoded; }

void Reader::skip(qsizetype bytes)
{
    // After a failure the position and the first error stay as they are.
    if (d->failed)
        return;
    // Set before the skip, so that the start and marker of an earlier value don't stand for this
    // one.
    d->valueStart = d->in.position();
    d->valueMarker = -1;
    if (!d->in.skip(bytes))
        d->failShort(bytes, "skip");
}

bool Reader::hasError() const { return d->failed; }
const Error &Reader::error() const { return d->error; }

} // namespace amf
