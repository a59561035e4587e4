// Decoding of arbitrary bytes into the client's own records (vo::Registry, with its typed
// fields), in AMF0 or AMF3: the first byte's lowest bit picks the encoding (0 AMF0, with 0x11
// switches into AMF3; 1 AMF3), the rest is the stream. Whatever decodes is written again and
// must decode again, and no record may outlive the values.
#include "FuzzAmfCommon.h"

#include "TestRegistry.h"
#include "vo/Registry.h"

#include <QSharedPointer>
#include <QWeakPointer>

namespace {

// vo::Registry as it is, remembering the records it creates.
class TrackingRecords : public amf::ClassRegistry
{
public:
    QString className(const QVariant &value) const override { return reg().className(value); }
    QStringList fieldNames(const QVariant &record) const override { return reg().fieldNames(record); }
    QVariant field(const QVariant &record, const QString &name) const override
    {
        return reg().field(record, name);
    }
    QVariant create(const QString &className) const override { return track(reg().create(className)); }
    void setField(const QVariant &record, const QString &name, const QVariant &value) const override
    {
        reg().setField(record, name, value);
    }
    const void *identity(const QVariant &record) const override { return reg().identity(record); }
    const void *bindClass(const QString &className) const override { return reg().bindClass(className); }
    QVariant create(const void *boundClass, const void *&identity) const override
    {
        return track(reg().create(boundClass, identity));
    }
    amf::FieldBinding bind(const QString &className, const QString &member) const override
    {
        return reg().bind(className, member);
    }
    void setBool(const void *record, const amf::FieldBinding &field, bool value) const override
    {
        reg().setBool(record, field, value);
    }
    void setInt(const void *record, const amf::FieldBinding &field, int value) const override
    {
        reg().setInt(record, field, value);
    }
    void setDouble(const void *record, const amf::FieldBinding &field, double value) const override
    {
        reg().setDouble(record, field, value);
    }
    void setString(const void *record, const amf::FieldBinding &field, const QString &value) const override
    {
        reg().setString(record, field, value);
    }
    void setValue(const void *record, const amf::FieldBinding &field, const QVariant &value) const override
    {
        reg().setValue(record, field, value);
    }

    // Records created since the last call that are still alive.
    qsizetype stillAlive() { return testrec::takeStillAlive(made); }

private:
    static const vo::Registry &reg() { return vo::Registry::instance(); }
    QVariant track(const QVariant &record) const
    {
        if (const QSharedPointer<VO> r = vo::cast<VO>(record))
            made.append(r.toWeakRef());
        return record;
    }

    mutable QList<QWeakPointer<VO>> made;
};

TrackingRecords &records()
{
    static auto *reg = new TrackingRecords;
    return *reg;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        return fuzzamf::roundTrip(records(), data + 1, size - 1, &amf::Reader::readAmf3,
                                  &amf::Writer::writeAmf3);
    return fuzzamf::roundTrip(records(), data + 1, size - 1, &amf::Reader::readAmf0, &amf::Writer::writeAmf0);
}
