#include "TextBoxHtml.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

namespace textboxhtml {
namespace {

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
    const QRegularExpressionMatch m = tagRe.match(s, pos, QRegularExpression::NormalMatch,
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
    end = m.capturedEnd();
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

bool isEntityAt(const QString &s, qsizetype pos, qsizetype &end)
{
    static thread_local const QRegularExpression re(
        QStringLiteral(R"(\G&(?:[A-Za-z][A-Za-z0-9]{1,31}|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});)"));
    const QRegularExpressionMatch m = re.match(s, pos, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
    if (!m.hasMatch())
        return false;
    end = m.capturedEnd();
    return true;
}

} // namespace

QString toRichText(const QString &html)
{
    QString out;
    out.reserve(html.size() + 16);
    QList<QString> open; // names of the tags written out and not yet closed
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (c == u'<') {
            Tag tag;
            qsizetype end = 0;
            if (parseTag(html, i, tag, end)) {
                if (tag.name == QLatin1String("br")) {
                    out += QStringLiteral("<br/>");
                    i = end;
                    continue;
                }
                if (isTransparent(tag.name)) {
                    i = end;
                    continue;
                }
                if (tag.closing) {
                    const qsizetype at = open.lastIndexOf(tag.name);
                    if (at >= 0) {
                        // Closes what was left open inside it, so the output stays nested.
                        while (open.size() > at)
                            out += closingFor(open.takeLast());
                        i = end;
                        continue;
                    }
                } else {
                    const QString opening = openingFor(tag);
                    if (!opening.isEmpty()) {
                        out += opening;
                        if (tag.selfClosing)
                            out += closingFor(tag.name);
                        else
                            open.append(tag.name);
                        i = end;
                        continue;
                    }
                }
            }
            out += QStringLiteral("&lt;");
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype end = 0;
            if (isEntityAt(html, i, end)) {
                out += QStringView(html).mid(i, end - i);
                i = end;
            } else {
                out += QStringLiteral("&amp;");
                ++i;
            }
            continue;
        }
        if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else
            out += c;
        ++i;
    }
    while (!open.isEmpty())
        out += closingFor(open.takeLast());
    return out;
}

} // namespace textboxhtml
