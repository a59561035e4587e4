// The portal's XML answers: read in two pieces (the first byte picks where the answer is
// cut and which method's selection applies), then every kept element walked.
#include "http/XmlAnswer.h"

#include <cstddef>
#include <cstdint>

namespace {

const http::XmlSelection &selection(uint8_t which)
{
    static const http::XmlSelection selections[] = {
        {"error", "status", "rtmp_host", "id", "config/windows_links/windows_link"},
        {"error", "rooms/room/*"},
        {"error", "resourses/resourse/*"},
        http::XmlSelection::everything(),
    };
    return selections[which % 4];
}

size_t walk(const http::XmlElement &element, int depth)
{
    size_t seen = size_t(element.text().size()) + size_t(element.attribute(QStringLiteral("id")).size());
    if (depth > 64)
        __builtin_trap(); // the depth limit holds
    for (http::XmlElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        seen += walk(c, depth + 1);
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QByteArray xml(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = xml.isEmpty() ? 0 : qsizetype(control >> 2) * xml.size() / 64;

    http::XmlLimits limits;
    limits.maxDepth = 16;
    limits.maxElements = 2000;
    limits.maxBytes = 1 << 20;
    http::XmlAnswerReader reader(selection(control), limits);
    // A failure while adding stays with the reader and is what finish() gives.
    static_cast<void>(reader.addData(xml.left(cut)));
    static_cast<void>(reader.addData(xml.mid(cut)));
    if (const auto finished = reader.finish()) {
        const http::XmlElement root = reader.root();
        if (root.isNull() || finished->isNull())
            __builtin_trap(); // a finished answer has its root
        walk(root, 1);
    } else if (finished.error().reason.isEmpty() || !reader.root().isNull()) {
        __builtin_trap(); // a refused answer says why and keeps nothing
    }
    return 0;
}
