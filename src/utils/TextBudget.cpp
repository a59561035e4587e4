#include "TextBudget.h"

#include <QTextBoundaryFinder>

namespace textbudget {
namespace {

enum class Bidi { None, Embedding, Isolate, EndEmbedding, EndIsolate };

Bidi bidiKind(QChar c)
{
    switch (c.unicode()) {
    case 0x202A: // left-to-right embedding
    case 0x202B: // right-to-left embedding
    case 0x202D: // left-to-right override
    case 0x202E: // right-to-left override
        return Bidi::Embedding;
    case 0x2066: // left-to-right isolate
    case 0x2067: // right-to-left isolate
    case 0x2068: // first strong isolate
        return Bidi::Isolate;
    case 0x202C:
        return Bidi::EndEmbedding;
    case 0x2069:
        return Bidi::EndIsolate;
    default:
        return Bidi::None;
    }
}

// Where each character (grapheme cluster) of the text starts.
QList<bool> clusterStarts(const QString &text)
{
    QList<bool> starts(text.size() + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at <= text.size(); at = finder.toNextBoundary())
        starts[at] = true;
    return starts;
}

} // namespace

bool cut(QString &text, qsizetype limit, const QString &mark)
{
    if (text.size() <= limit)
        return false;
    qsizetype keep = qMax<qsizetype>(0, limit - mark.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text).left(keep + 1).toString());
    finder.setPosition(keep);
    if (!finder.isAtBoundary())
        keep = qMax<qsizetype>(0, finder.toPreviousBoundary());
    // A new string: the old one's whole buffer would stay behind a truncation.
    text = QStringView(text).left(keep).toString() + mark;
    return true;
}

Tamer::Tamer(const QString &plain, qsizetype breakEvery)
    : m_plain(plain)
    , m_clusterStart(clusterStarts(plain))
    , m_breakEvery(breakEvery)
{}

void Tamer::take(qsizetype i, QString &out)
{
    const QChar c = m_plain.at(i);
    if (m_clusterStart.at(i)) {
        m_cluster = 0;
        m_dropping = false;
        if (c.isSpace()) {
            m_run = 0;
        } else if (m_breakEvery > 0 && ++m_run > m_breakEvery) {
            out += QChar(0x200B);
            m_run = 1;
        }
    }
    if (m_dropping || m_cluster >= kClusterUnits) {
        // A low surrogate goes with its high one, which was kept.
        if (!m_dropping && c.isLowSurrogate()) {
            out += c;
            m_dropping = true;
            return;
        }
        m_dropping = true;
        ++m_droppedMarks;
        return;
    }
    ++m_cluster;
    switch (bidiKind(c)) {
    case Bidi::None:
        out += c;
        return;
    case Bidi::Embedding:
    case Bidi::Isolate:
        if (m_overflowIsolates > 0 || m_overflowEmbeddings > 0 || m_open.size() >= kBidiDepth) {
            ++(bidiKind(c) == Bidi::Isolate ? m_overflowIsolates : m_overflowEmbeddings);
            ++m_droppedControls;
            return;
        }
        m_open += bidiKind(c) == Bidi::Isolate ? u'I' : u'E';
        out += c;
        return;
    case Bidi::EndEmbedding:
        if (m_overflowIsolates == 0 && m_overflowEmbeddings > 0) {
            --m_overflowEmbeddings;
            ++m_droppedControls;
        } else if (m_overflowIsolates == 0 && m_open.endsWith(u'E')) {
            m_open.chop(1);
            out += c;
        } else {
            ++m_droppedControls; // ends nothing
        }
        return;
    case Bidi::EndIsolate:
        if (m_overflowIsolates > 0) {
            --m_overflowIsolates;
            ++m_droppedControls;
        } else if (const qsizetype at = m_open.lastIndexOf(u'I'); at >= 0) {
            // Ends the embeddings inside the isolate too.
            m_overflowEmbeddings = 0;
            m_open.truncate(at);
            out += c;
        } else {
            ++m_droppedControls;
        }
        return;
    }
}

void Tamer::finish(QString &out)
{
    for (qsizetype i = m_open.size() - 1; i >= 0; --i)
        out += m_open.at(i) == u'I' ? QChar(0x2069) : QChar(0x202C);
    m_open.clear();
    m_overflowEmbeddings = m_overflowIsolates = 0;
}

QString tamed(const QString &text, qsizetype *dropped)
{
    QString out;
    out.reserve(text.size());
    Tamer tamer(text);
    for (qsizetype i = 0; i < text.size(); ++i)
        tamer.take(i, out);
    tamer.finish(out);
    if (dropped)
        *dropped += tamer.droppedMarks() + tamer.droppedControls();
    return out;
}

QStringList pieces(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return {text};
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (text.size() - from > limit) {
        qsizetype end = from + limit;
        qsizetype blank = -1;
        for (qsizetype i = end - 1; i >= end - limit / 4; --i) {
            if (text.at(i) == u'\n') {
                blank = i;
                break;
            }
            if (blank < 0 && text.at(i).isSpace())
                blank = i;
        }
        qsizetype next = -1;
        if (blank >= 0) {
            // The piece's end stands for a line feed there.
            end = text.at(blank) == u'\n' ? blank : blank + 1;
            next = blank + 1;
        } else {
            finder.setPosition(end);
            if (!finder.isAtBoundary())
                end = finder.toPreviousBoundary();
            if (end <= from) // one character longer than the piece
                end = from + limit;
        }
        out.append(text.mid(from, end - from));
        from = next >= 0 ? next : end;
    }
    out.append(text.mid(from));
    return out;
}

} // namespace textbudget
