#include "TextBoxHtml.h"

#include "log/LogState.h"
#include "utils/TextBudget.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace textboxhtml {
namespace {

// The longest tag read as markup; the service writes tags of about a hundred characters.
constexpr qsizetype kTagChars = 1024;

struct Attribute
{
    QString name;
    QString value;
};

struct Tag
{
    QString name; // lower case
    bool closing = false;
    bool selfClosing = false;
    QList<Attribute> attributes;
};

// Parses "<...>" at pos; false when the text there is no well-formed tag.
// The patterns are each thread's own: one compiles on its first match.
bool parseTag(const QString &s, qsizetype pos, Tag &tag, qsizetype &end)
{
    static thread_local const QRegularExpression tagRe(QStringLiteral(
        R"re(\G<(/?)([A-Za-z][A-Za-z0-9]*)((?:\s+[A-Za-z_:][-A-Za-z0-9_:.]*(?:\s*=\s*(?:"[^"<>]*"|'[^'<>]*'|[^\s"'<>=`]+))?)*)\s*(/?)>)re"));
    static thread_local const QRegularExpression attrRe(QStringLiteral(
        R"re(([A-Za-z_:][-A-Za-z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'<>=`]+)))?)re"));
    // "<name>" and "</name>", most of the tags, without the pattern.
    {
        qsizetype j = pos + 1;
        const bool closing = j < s.size() && s.at(j) == u'/';
        if (closing)
            ++j;
        const qsizetype from = j;
        const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
        while (j < s.size() && j - from < 16 && (letter(s.at(j)) || (s.at(j) >= u'0' && s.at(j) <= u'9')))
            ++j;
        if (j > from && letter(s.at(from)) && j < s.size() && s.at(j) == u'>') {
            tag.closing = closing;
            tag.name = s.mid(from, j - from).toLower();
            tag.selfClosing = false;
            end = j + 1;
            return true;
        }
    }
    // Matched in a window of its own: a match in the whole text reads all of it each time.
    const QStringView window = QStringView(s).mid(pos, kTagChars);
    const QRegularExpressionMatch m = tagRe.match(window, 0, QRegularExpression::NormalMatch,
                                                  QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return false;
    tag.closing = !m.captured(1).isEmpty();
    tag.name = m.captured(2).toLower();
    tag.selfClosing = !m.captured(4).isEmpty();
    QRegularExpressionMatchIterator it = attrRe.globalMatch(m.captured(3));
    while (it.hasNext()) {
        const QRegularExpressionMatch a = it.next();
        QString value = a.captured(2);
        if (value.isNull())
            value = a.captured(3);
        if (value.isNull())
            value = a.captured(4);
        tag.attributes.append({a.captured(1).toLower(), value});
    }
    end = pos + m.capturedEnd();
    return true;
}

QString attribute(const Tag &tag, const QString &name)
{
    for (const Attribute &a : tag.attributes) {
        if (a.name == name)
            return a.value;
    }
    return QString();
}

// "#RRGGBB" / "#RGB"; empty when the value is anything else.
QString checkedColor(const QString &value)
{
    static thread_local const QRegularExpression re(QStringLiteral("^#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    return re.match(value.trimmed()).hasMatch() ? value.trimmed() : QString();
}

QString checkedFace(const QString &value)
{
    static thread_local const QRegularExpression re(QStringLiteral("^[A-Za-z0-9 _,\\-]{1,64}$"));
    return re.match(value).hasMatch() ? value : QString();
}

// A size in pixels from 1 to 200; 0 when it is anything else.
int checkedSize(const QString &value)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 200 ? v : 0;
}

QString checkedAlign(const QString &value)
{
    const QString v = value.trimmed().toLower();
    static const QStringList allowed{QStringLiteral("left"), QStringLiteral("right"),
                                     QStringLiteral("center"), QStringLiteral("justify")};
    return allowed.contains(v) ? v : QString();
}

// Opening tag as it is written out, or empty when the tag is dropped (kept as text).
QString openingFor(const Tag &tag)
{
    const QString &n = tag.name;
    if (n == QLatin1String("b") || n == QLatin1String("i") || n == QLatin1String("u")
        || n == QLatin1String("ul") || n == QLatin1String("ol"))
        return u'<' + n + u'>';
    if (n == QLatin1String("strong"))
        return QStringLiteral("<b>");
    if (n == QLatin1String("em"))
        return QStringLiteral("<i>");
    if (n == QLatin1String("li"))
        return QStringLiteral("<li>");
    if (n == QLatin1String("p")) {
        const QString align = checkedAlign(attribute(tag, QStringLiteral("align")));
        return align.isEmpty() ? QStringLiteral("<p>") : QStringLiteral("<p align=\"%1\">").arg(align);
    }
    if (n == QLatin1String("font") || n == QLatin1String("span")) {
        QStringList style;
        const QString color = checkedColor(attribute(tag, QStringLiteral("color")));
        if (!color.isEmpty())
            style << QStringLiteral("color:%1").arg(color);
        if (const int size = checkedSize(attribute(tag, QStringLiteral("size"))))
            style << QStringLiteral("font-size:%1px").arg(size);
        const QString face = checkedFace(attribute(tag, QStringLiteral("face")));
        if (!face.isEmpty())
            style << QStringLiteral("font-family:'%1'").arg(face);
        return style.isEmpty() ? QStringLiteral("<span>")
                               : QStringLiteral("<span style=\"%1\">").arg(style.join(u';'));
    }
    return QString();
}

QString closingFor(const QString &name)
{
    if (name == QLatin1String("strong"))
        return QStringLiteral("</b>");
    if (name == QLatin1String("em"))
        return QStringLiteral("</i>");
    if (name == QLatin1String("font"))
        return QStringLiteral("</span>");
    return QStringLiteral("</") + name + u'>';
}

// Tags whose content is kept while the tag itself is left out.
bool isTransparent(const QString &name) { return name == QLatin1String("textformat"); }

// A well-formed entity at pos: its end, and the character a numeric one stands for (0 for a
// named one, U+FFFD for a number that is no character).
bool isEntityAt(const QString &s, qsizetype pos, qsizetype &end, char32_t &character)
{
    static thread_local const QRegularExpression re(
        QStringLiteral(R"(\G&(?:[A-Za-z][A-Za-z0-9]{1,31}|#([0-9]{1,7})|#[xX]([0-9A-Fa-f]{1,6}));)"));
    const QRegularExpressionMatch m = re.match(QStringView(s).mid(pos, 40), 0,
                                               QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return false;
    end = pos + m.capturedEnd();
    character = 0;
    if (m.capturedLength(1) > 0 || m.capturedLength(2) > 0) {
        const uint code = m.capturedLength(1) > 0 ? m.captured(1).toUInt()
                                                  : m.captured(2).toUInt(nullptr, 16);
        character = code == 0 || code > 0x10FFFF || QChar::isSurrogate(code) ? char32_t(0xFFFD)
                                                                             : char32_t(code);
    }
    return true;
}

bool startsLine(const QString &name)
{
    return name == QLatin1String("p") || name == QLatin1String("li") || name == QLatin1String("ul")
        || name == QLatin1String("ol");
}

// The markup read into pieces: the text shown (plain, with each entity as the character it
// stands for), and between its runs the tags written out.
struct Piece
{
    QString markup;             // tags as written out, or the entity
    qsizetype from = 0, to = 0; // the piece's text in plain (an entity: its character)
    bool entity = false;
    bool lineBreak = false;
    QString opens;        // the end tag of an element it opens
    qsizetype closes = 0; // elements it closes
};

struct Parsed
{
    QString plain;
    QList<Piece> pieces;
    qsizetype droppedTags = 0; // opened deeper than kMarkupDepth
};

Parsed parse(QStringView html)
{
    Parsed p;
    const QString source = html.toString();
    QList<QString> open;         // names of the tags written out and not yet closed
    QHash<QString, int> tooDeep; // tags opened deeper than the bound, by name, not yet closed
    auto text = [&p](QStringView t) {
        if (p.pieces.isEmpty() || !p.pieces.last().markup.isEmpty() || p.pieces.last().to != p.plain.size())
            p.pieces.append(Piece{QString(), p.plain.size(), p.plain.size(), false, false, QString(), 0});
        p.plain += t;
        p.pieces.last().to = p.plain.size();
    };
    auto markup = [&p](const QString &m) -> Piece & {
        p.pieces.append(Piece{m, p.plain.size(), p.plain.size(), false, false, QString(), 0});
        return p.pieces.last();
    };
    qsizetype i = 0;
    while (i < source.size()) {
        const QChar c = source.at(i);
        if (c == u'<') {
            Tag tag;
            qsizetype end = 0;
            if (parseTag(source, i, tag, end)) {
                if (tag.name == QLatin1String("br")) {
                    markup(QStringLiteral("<br/>")).lineBreak = true;
                    i = end;
                    continue;
                }
                if (isTransparent(tag.name)) {
                    i = end;
                    continue;
                }
                if (tag.closing) {
                    if (int &deeper = tooDeep[tag.name]; deeper > 0) {
                        --deeper;
                        i = end;
                        continue;
                    }
                    const qsizetype at = open.lastIndexOf(tag.name);
                    if (at >= 0) {
                        // Closes what was left open inside it, so the output stays nested.
                        QString closing;
                        const qsizetype count = open.size() - at;
                        while (open.size() > at)
                            closing += closingFor(open.takeLast());
                        Piece &piece = markup(closing);
                        piece.closes = count;
                        piece.lineBreak = startsLine(tag.name);
                        i = end;
                        continue;
                    }
                } else {
                    const QString opening = openingFor(tag);
                    if (!opening.isEmpty()) {
                        if (tag.selfClosing) {
                            markup(opening + closingFor(tag.name)).lineBreak = startsLine(tag.name);
                        } else if (open.size() >= kMarkupDepth) {
                            ++tooDeep[tag.name];
                            ++p.droppedTags;
                        } else {
                            Piece &piece = markup(opening);
                            piece.opens = closingFor(tag.name);
                            piece.lineBreak = startsLine(tag.name);
                            open.append(tag.name);
                        }
                        i = end;
                        continue;
                    }
                }
            }
            text(u"<");
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype end = 0;
            char32_t character = 0;
            if (isEntityAt(source, i, end, character)) {
                // A named entity reads as one letter; Qt knows which.
                const char32_t shown = character ? character : char32_t(u'x');
                Piece &piece = markup(source.mid(i, end - i));
                piece.entity = true;
                p.plain += QStringView(QString::fromUcs4(&shown, 1));
                piece.to = p.plain.size();
                i = end;
            } else {
                text(u"&");
                ++i;
            }
            continue;
        }
        text(QStringView(&c, 1));
        ++i;
    }
    if (!open.isEmpty()) {
        QString closing;
        const qsizetype count = open.size();
        while (!open.isEmpty())
            closing += closingFor(open.takeLast());
        markup(closing).closes = count;
    }
    return p;
}

void appendEscaped(QString &out, QStringView text)
{
    for (const QChar c : text) {
        if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else
            out += c;
    }
}

} // namespace

QString toRichText(const QString &html)
{
    const Parsed parsed = parse(QStringView(html).left(kSourceChars));
    textbudget::Tamer tamer(parsed.plain, kUnbrokenRun);
    QString out;
    out.reserve(qMin(html.size(), kSourceChars) + 16);
    QStringList ends; // end tags of the elements open
    qsizetype shown = 0;
    bool full = false;
    QString taken;
    for (const Piece &piece : parsed.pieces) {
        if (piece.from == piece.to) {
            out += piece.markup;
            ends.resize(ends.size() - qMin(piece.closes, ends.size()));
            if (!piece.opens.isEmpty())
                ends.append(piece.opens);
            if (piece.lineBreak)
                tamer.lineBreak();
            continue;
        }
        if (shown + (piece.to - piece.from) > kShownChars && !piece.entity) {
            full = true;
        }
        taken.clear();
        for (qsizetype i = piece.from; i < piece.to && shown + taken.size() < kShownChars; ++i)
            tamer.take(i, taken);
        if (piece.entity) {
            if (shown + taken.size() >= kShownChars) {
                full = true;
                break;
            }
            // What the tamer kept of the entity's character is written as the entity.
            const qsizetype at = taken.indexOf(parsed.plain.at(piece.from));
            if (at >= 0)
                out += QStringView(taken).left(at).toString() + piece.markup;
            else
                out += taken;
            shown += taken.isEmpty() ? 0 : 1;
            continue;
        }
        appendEscaped(out, taken);
        shown += taken.size();
        if (full)
            break;
    }
    qsizetype dropped = tamer.droppedMarks() + tamer.droppedControls();
    QString closing;
    tamer.finish(closing);
    out += closing;
    if (full)
        appendEscaped(out, textbudget::kTextCutMark);
    for (qsizetype i = ends.size() - 1; i >= 0; --i)
        out += ends.at(i);
    if (html.size() > kSourceChars || full || parsed.droppedTags > 0 || dropped > 0)
        qCWarning(zvStateLog).noquote()
            << "text box markup of" << html.size() << "characters shown within bounds:" << shown
            << "characters shown," << parsed.droppedTags << "tags nested beyond" << kMarkupDepth << "and"
            << dropped << "marks or direction controls beyond their bounds left out";
    return out;
}

} // namespace textboxhtml
