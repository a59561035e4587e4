#include "VectorDrawing.h"

#include <QMutex>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");

// A length or coordinate; "px" is allowed, anything else unreadable is NaN.
double number(QStringView text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1String("px")))
        text.chop(2);
    // Plain decimals (nearly every number of a document) skip the locale's parser.
    char plain[32];
    qsizetype length = 0;
    bool simple = text.size() < qsizetype(sizeof plain);
    for (qsizetype i = 0; simple && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        simple = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E'
            || (c == u'+' && i > 0);
        plain[length++] = char(c);
    }
    if (simple && length > 0) {
        double v = 0;
        const std::from_chars_result r = std::from_chars(plain, plain + length, v);
        if (r.ec == std::errc() && r.ptr == plain + length)
            return v;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : qQNaN();
}

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// "50%" -> 0.5, "0.5" -> 0.5.
double fraction(QStringView text, double fallback)
{
    text = text.trimmed();
    if (text.isEmpty())
        return fallback;
    if (text.endsWith(u'%'))
        return finiteOr(number(text.chopped(1)) / 100.0, fallback);
    return finiteOr(number(text), fallback);
}

double unitInterval(double v) { return std::clamp(finiteOr(v, 1.0), 0.0, 1.0); }

// "#RRGGBB" or "#RGB"; invalid otherwise.
QColor hexColor(QStringView text)
{
    text = text.trimmed();
    if (!text.startsWith(u'#'))
        return QColor();
    const QColor c = QColor::fromString(text);
    return c;
}

QHash<QString, QString> styleDeclarations(const QString &style)
{
    QHash<QString, QString> out;
    for (QStringView decl : QStringView(style).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = decl.indexOf(u':');
        if (colon <= 0)
            continue;
        out.insert(decl.left(colon).trimmed().toString(), decl.mid(colon + 1).trimmed().toString());
    }
    return out;
}

// The id of "url(#id)" (spaces allowed inside the brackets and, when whole, around it);
// empty when the text is not one. With whole unset, text may follow the closing bracket.
QString urlTarget(QStringView value, bool whole = true)
{
    if (whole)
        value = value.trimmed();
    if (!value.startsWith(QLatin1String("url(")))
        return QString();
    const qsizetype close = value.indexOf(u')');
    if (close < 0 || (whole && close != value.size() - 1))
        return QString();
    const QStringView inner = value.sliced(4, close - 4).trimmed();
    if (inner.size() < 2 || inner.front() != u'#')
        return QString();
    const QStringView id = inner.sliced(1);
    for (QChar c : id) {
        if (c.isSpace())
            return QString();
    }
    return id.toString();
}

VectorDrawing::Paint paintOf(const QString &value)
{
    VectorDrawing::Paint paint;
    const QString v = value.trimmed();
    if (v.isEmpty() || v == QLatin1String("none"))
        return paint;
    if (v.startsWith(QLatin1String("url("))) {
        const QString id = urlTarget(v, false);
        if (!id.isEmpty()) {
            paint.kind = VectorDrawing::Paint::Gradient;
            paint.gradientId = id;
        }
        return paint;
    }
    const QColor c = v.startsWith(u'#') ? hexColor(v) : QColor::fromString(v);
    if (c.isValid()) {
        paint.kind = VectorDrawing::Paint::Color;
        paint.color = c;
    }
    return paint;
}

bool separator(QChar c) { return c.isSpace() || c == u','; }

QList<double> numberList(QStringView text)
{
    QList<double> out;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && separator(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !separator(text[i]))
            ++i;
        if (i > start)
            out.append(number(text.sliced(start, i - start)));
    }
    return out;
}

QPainterPath polygonPath(QStringView points)
{
    const QList<double> v = numberList(points);
    QPainterPath path;
    for (qsizetype i = 0; i + 1 < v.size(); i += 2) {
        const QPointF p(finiteOr(v[i], 0), finiteOr(v[i + 1], 0));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    if (!path.isEmpty())
        path.closeSubpath();
    return path;
}

// The length of the number at the start of text ([-+]digits[.digits][e[-+]digits]); 0 when
// none starts there.
qsizetype numberLength(QStringView text)
{
    qsizetype i = 0;
    auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && text[i].isDigit())
            ++i;
        return i > start;
    };
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const bool whole = digits();
    bool fraction = false;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        fraction = digits();
    }
    if (!whole && !fraction)
        return 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == u'-' || text[j] == u'+'))
            ++j;
        if (j < text.size() && text[j].isDigit()) {
            i = j;
            digits();
        }
    }
    return i;
}

// Move-to, line-to (absolute and relative) and close; a command without its numbers ends it.
QPainterPath pathData(QStringView d)
{
    QPainterPath path;
    QChar command;
    double args[2];
    int count = 0;
    QPointF current;
    auto apply = [&]() {
        const QPointF p(args[0], args[1]);
        count = 0;
        const bool relative = command.isLower();
        const QPointF target = relative ? current + p : p;
        if (command.toUpper() == u'M') {
            path.moveTo(target);
            command = relative ? QChar(u'l') : QChar(u'L'); // later pairs are line-tos
        } else {
            path.lineTo(target);
        }
        current = target;
    };
    qsizetype i = 0;
    while (i < d.size()) {
        const QChar c = d[i];
        if (c == u'M' || c == u'm' || c == u'L' || c == u'l' || c == u'Z' || c == u'z') {
            count = 0;
            command = c;
            if (c.toUpper() == u'Z') {
                path.closeSubpath();
                current = path.currentPosition();
            }
            ++i;
            continue;
        }
        const qsizetype length = numberLength(d.sliced(i));
        if (length == 0) {
            ++i;
            continue;
        }
        if (!command.isNull()) {
            args[count++] = d.sliced(i, length).toDouble();
            if (count == 2)
                apply();
        }
        i += length;
    }
    return path;
}

Qt::PenCapStyle capOf(const QString &value)
{
    if (value == QLatin1String("round"))
        return Qt::RoundCap;
    if (value == QLatin1String("square"))
        return Qt::SquareCap;
    return Qt::FlatCap;
}

// The outline of a rect, ellipse, circle, polygon or path element.
QPainterPath figurePath(QStringView name, const QXmlStreamAttributes &a)
{
    QPainterPath path;
    if (name == QLatin1String("rect")) {
        path.addRect(QRectF(finiteOr(number(a.value(QLatin1String("x"))), 0),
                            finiteOr(number(a.value(QLatin1String("y"))), 0),
                            finiteOr(number(a.value(QLatin1String("width"))), 0),
                            finiteOr(number(a.value(QLatin1String("height"))), 0)));
    } else if (name == QLatin1String("ellipse") || name == QLatin1String("circle")) {
        const bool circle = name == QLatin1String("circle");
        const double r = finiteOr(number(a.value(QLatin1String("r"))), 0);
        const double rx = circle ? r : finiteOr(number(a.value(QLatin1String("rx"))), 0);
        const double ry = circle ? r : finiteOr(number(a.value(QLatin1String("ry"))), 0);
        path.addEllipse(QPointF(finiteOr(number(a.value(QLatin1String("cx"))), 0),
                                finiteOr(number(a.value(QLatin1String("cy"))), 0)),
                        rx, ry);
    } else if (name == QLatin1String("polygon")) {
        path = polygonPath(a.value(QLatin1String("points")));
    } else {
        path = pathData(a.value(QLatin1String("d")));
    }
    return path;
}

// Presentation attributes first, the style attribute over them.
void readFigureStyle(const QXmlStreamAttributes &a, VectorDrawing::Figure &f)
{
    QHash<QString, QString> props;
    for (const char *key :
         {"fill", "stroke", "stroke-width", "fill-opacity", "stroke-opacity", "opacity", "stroke-linecap"}) {
        const QString k = QString::fromLatin1(key);
        if (a.hasAttribute(k))
            props.insert(k, a.value(k).toString());
    }
    const QHash<QString, QString> style = styleDeclarations(a.value(QLatin1String("style")).toString());
    for (auto it = style.cbegin(); it != style.cend(); ++it)
        props.insert(it.key(), it.value());
    f.fill = props.contains(QStringLiteral("fill"))
        ? paintOf(props.value(QStringLiteral("fill")))
        : VectorDrawing::Paint{VectorDrawing::Paint::Color, QColor(Qt::black), {}};
    f.stroke = paintOf(props.value(QStringLiteral("stroke")));
    f.strokeWidth = finiteOr(number(props.value(QStringLiteral("stroke-width"), QStringLiteral("1"))), 0);
    f.fillOpacity = unitInterval(number(props.value(QStringLiteral("fill-opacity"), QStringLiteral("1"))));
    f.strokeOpacity = unitInterval(
        number(props.value(QStringLiteral("stroke-opacity"), QStringLiteral("1"))));
    f.opacity = unitInterval(number(props.value(QStringLiteral("opacity"), QStringLiteral("1"))));
    f.cap = capOf(props.value(QStringLiteral("stroke-linecap")));
}

VectorDrawing::Gradient gradientOf(const QXmlStreamAttributes &a)
{
    VectorDrawing::Gradient g;
    g.x1 = fraction(a.value(QLatin1String("x1")), 0);
    g.y1 = fraction(a.value(QLatin1String("y1")), 0);
    g.x2 = fraction(a.value(QLatin1String("x2")), 1);
    g.y2 = fraction(a.value(QLatin1String("y2")), 0);
    return g;
}

QGradientStop gradientStopOf(const QXmlStreamAttributes &a)
{
    const QHash<QString, QString> style = styleDeclarations(a.value(QLatin1String("style")).toString());
    QColor c = hexColor(
        style.value(QStringLiteral("stop-color"), a.value(QLatin1String("stop-color")).toString()));
    if (!c.isValid())
        c = Qt::black;
    const QString opacityText = style.value(QStringLiteral("stop-opacity"),
                                            a.value(QLatin1String("stop-opacity")).toString());
    c.setAlphaF(float(opacityText.isEmpty() ? 1.0 : std::clamp(finiteOr(number(opacityText), 0), 0.0, 1.0)));
    const double offset = std::clamp(fraction(a.value(QLatin1String("offset")), 0), 0.0, 1.0);
    return {offset, c};
}

} // namespace

QSharedPointer<const VectorDrawing> VectorDrawing::parse(const QString &svgText)
{
    auto drawing = QSharedPointer<VectorDrawing>::create();
    QXmlStreamReader xml(svgText);
    QList<QString> groupClips; // one entry per open group ("" for none)
    QString currentClip;       // id of the clip path being read
    QString currentGradient;   // id of the gradient being read
    int defsDepth = 0;
    bool sawRoot = false;

    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("g") && !groupClips.isEmpty())
                groupClips.removeLast();
            else if (name == QLatin1String("defs"))
                --defsDepth;
            else if (name == QLatin1String("clipPath"))
                currentClip.clear();
            else if (name == QLatin1String("linearGradient"))
                currentGradient.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView name = xml.name();
        if (!sawRoot) {
            if (name != QLatin1String("svg"))
                return {};
            sawRoot = true;
            drawing->m_size = QSizeF(finiteOr(number(a.value(QLatin1String("width"))), 0),
                                     finiteOr(number(a.value(QLatin1String("height"))), 0));
            continue;
        }
        if (name == QLatin1String("defs")) {
            ++defsDepth;
        } else if (name == QLatin1String("linearGradient")) {
            currentGradient = a.value(QLatin1String("id")).toString();
            const Gradient g = gradientOf(a);
            drawing->m_gradients.insert(currentGradient, g);
        } else if (name == QLatin1String("stop") && !currentGradient.isEmpty()) {
            drawing->m_gradients[currentGradient].stops.append(gradientStopOf(a));
        } else if (name == QLatin1String("clipPath")) {
            currentClip = a.value(QLatin1String("id")).toString();
        } else if (name == QLatin1String("use") && !currentClip.isEmpty()) {
            QString href = a.value(kXlinkNs, QLatin1String("href")).toString();
            if (href.isEmpty())
                href = a.value(QLatin1String("href")).toString();
            if (href.startsWith(u'#'))
                drawing->m_clipUses.insert(currentClip, href.mid(1));
        } else if (name == QLatin1String("g")) {
            groupClips.append(urlTarget(a.value(QLatin1String("clip-path")).toString()));
        } else if (name == QLatin1String("rect") || name == QLatin1String("ellipse")
                   || name == QLatin1String("circle") || name == QLatin1String("polygon")
                   || name == QLatin1String("path")) {
            Figure f;
            f.id = a.value(QLatin1String("id")).toString();
            f.path = figurePath(name, a);
            readFigureStyle(a, f);
            for (const QString &clip : std::as_const(groupClips)) {
                if (!clip.isEmpty())
                    f.clipRefs.append(clip);
            }
            if (!f.id.isEmpty())
                drawing->m_pathsById.insert(f.id, f.path);
            // Figures inside defs or a clip path are only referenced, never drawn.
            if (defsDepth == 0 && currentClip.isEmpty())
                drawing->m_figures.append(f);
        }
    }
    if (xml.hasError() || !sawRoot)
        return {};
    return drawing;
}

VectorDrawing::VectorDrawing(const VectorDrawing &other)
    : m_size(other.m_size)
    , m_figures(other.m_figures)
    , m_gradients(other.m_gradients)
    , m_clipUses(other.m_clipUses)
    , m_pathsById(other.m_pathsById)
{}

VectorDrawing::Figure *VectorDrawing::figure(const QString &id)
{
    for (Figure &f : m_figures) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

VectorDrawing::Gradient *VectorDrawing::gradient(const QString &id)
{
    const auto it = m_gradients.find(id);
    return it == m_gradients.end() ? nullptr : &it.value();
}

void VectorDrawing::setPath(const QString &id, const QPainterPath &path)
{
    if (Figure *f = figure(id))
        f->path = path;
    const auto it = m_pathsById.find(id);
    if (it != m_pathsById.end())
        *it = path;
}

QBrush VectorDrawing::brushFor(const Paint &paint, double opacity, const QRectF &bounds) const
{
    if (paint.kind == Paint::Color) {
        QColor c = paint.color;
        c.setAlphaF(float(c.alphaF() * opacity));
        return QBrush(c);
    }
    if (paint.kind == Paint::Gradient) {
        const auto it = m_gradients.constFind(paint.gradientId);
        if (it == m_gradients.cend() || it->stops.isEmpty())
            return Qt::NoBrush;
        QLinearGradient g(bounds.left() + it->x1 * bounds.width(), bounds.top() + it->y1 * bounds.height(),
                          bounds.left() + it->x2 * bounds.width(), bounds.top() + it->y2 * bounds.height());
        QGradientStops stops = it->stops;
        for (QGradientStop &s : stops)
            s.second.setAlphaF(float(s.second.alphaF() * opacity));
        g.setStops(stops);
        return QBrush(g);
    }
    return Qt::NoBrush;
}

void VectorDrawing::paintFigure(QPainter &painter, const Figure &figure) const
{
    painter.save();
    for (const QString &clip : figure.clipRefs) {
        // A clip path the document does not hold clips nothing.
        const auto use = m_clipUses.constFind(clip);
        if (use == m_clipUses.cend())
            continue;
        const auto path = m_pathsById.constFind(*use);
        if (path != m_pathsById.cend())
            painter.setClipPath(*path, Qt::IntersectClip);
    }
    const QRectF bounds = figure.path.boundingRect();
    const QBrush fill = brushFor(figure.fill, figure.fillOpacity * figure.opacity, bounds);
    if (fill.style() != Qt::NoBrush)
        painter.fillPath(figure.path, fill);
    if (figure.stroke.kind != Paint::None && figure.strokeWidth > 0) {
        QPen pen(brushFor(figure.stroke, figure.strokeOpacity * figure.opacity, bounds), figure.strokeWidth);
        pen.setCapStyle(figure.cap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.strokePath(figure.path, pen);
    }
    painter.restore();
}

void VectorDrawing::render(QPainter &painter, const QRectF &target) const
{
    if (!drawable(m_size) || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(target.width() / m_size.width(), target.height() / m_size.height());
    painter.setClipRect(QRectF(QPointF(0, 0), m_size), Qt::IntersectClip);
    for (const Figure &f : m_figures)
        paintFigure(painter, f);
    painter.restore();
}

QRgb VectorDrawing::ColorAt::operator()(QPointF p) const
{
    if (stops.size() == 1)
        return qPremultiply(stops.first().second);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - start, axis) / length2, 0.0, 1.0) : 1.0;
    qsizetype k = 0;
    while (k + 1 < stops.size() && stops[k + 1].first <= t)
        ++k;
    QRgb c = stops[k].second;
    if (k + 1 < stops.size() && stops[k + 1].first > stops[k].first) {
        const double f = std::clamp((t - stops[k].first) / (stops[k + 1].first - stops[k].first), 0.0, 1.0);
        const QRgb n = stops[k + 1].second;
        auto channel = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
        c = qRgba(channel(qRed(c), qRed(n)), channel(qGreen(c), qGreen(n)), channel(qBlue(c), qBlue(n)),
                  channel(qAlpha(c), qAlpha(n)));
    }
    return qPremultiply(c);
}

VectorDrawing::ColorAt VectorDrawing::colorFor(const Paint &paint, double opacity, const QRectF &bounds) const
{
    ColorAt at;
    if (paint.kind == Paint::Color) {
        QColor c = paint.color;
        c.setAlphaF(float(c.alphaF() * opacity));
        if (c.alpha() > 0)
            at.stops.append({0, c.rgba()});
        return at;
    }
    if (paint.kind != Paint::Gradient)
        return at;
    const auto it = m_gradients.constFind(paint.gradientId);
    if (it == m_gradients.cend() || it->stops.isEmpty())
        return at;
    for (const QGradientStop &s : it->stops) {
        QColor c = s.second;
        c.setAlphaF(float(c.alphaF() * opacity));
        at.stops.append({s.first, c.rgba()});
    }
    // A gradient transparent throughout shows nothing.
    if (std::all_of(at.stops.cbegin(), at.stops.cend(),
                    [](const auto &s) { return qAlpha(s.second) == 0; })) {
        at.stops.clear();
        return at;
    }
    if (at.stops.size() == 1)
        at.stops.append({1, at.stops.first().second});
    at.start = QPointF(bounds.left() + it->x1 * bounds.width(), bounds.top() + it->y1 * bounds.height());
    const QPointF end(bounds.left() + it->x2 * bounds.width(), bounds.top() + it->y2 * bounds.height());
    at.axis = end - at.start;
    at.length2 = QPointF::dotProduct(at.axis, at.axis);
    return at;
}

// What a figure's triangles depend on besides their colours, and the triangles: shapes of
// one kind and border width share them, whatever their colours.
struct VectorDrawing::Outline
{
    QByteArray key;
    bool ownOutlineClip = false;
    QList<QPolygonF> convexClips;
};

namespace {

struct FigureGeometry
{
    vectormesh::Triangles fill;
    vectormesh::Triangles stroke;
};

// What the shared triangles of figures may hold at most.
constexpr qsizetype kGeometryCacheBytes = 8 << 20;

void appendKey(QByteArray &key, double v) { key.append(reinterpret_cast<const char *>(&v), sizeof v); }

} // namespace

VectorDrawing::Outline VectorDrawing::outlineOf(const Figure &figure, bool filled, bool stroked,
                                                double fineness) const
{
    Outline o;
    for (const QString &clip : figure.clipRefs) {
        const auto use = m_clipUses.constFind(clip);
        if (use == m_clipUses.cend())
            continue;
        const auto path = m_pathsById.constFind(*use);
        if (path == m_pathsById.cend())
            continue;
        if (*path == figure.path) {
            o.ownOutlineClip = true;
        } else {
            const QPolygonF outline = path->toFillPolygon();
            if (vectormesh::isConvex(vectormesh::simplified(outline)))
                o.convexClips.append(outline);
        }
    }
    appendKey(o.key, fineness);
    appendKey(o.key, m_size.width());
    appendKey(o.key, m_size.height());
    appendKey(o.key, filled ? 1 : 0);
    appendKey(o.key, stroked ? figure.strokeWidth : 0);
    appendKey(o.key, figure.cap);
    appendKey(o.key, o.ownOutlineClip ? 1 : 0);
    for (int i = 0; i < figure.path.elementCount(); ++i) {
        const QPainterPath::Element e = figure.path.elementAt(i);
        appendKey(o.key, e.type);
        appendKey(o.key, e.x);
        appendKey(o.key, e.y);
    }
    for (const QPolygonF &clip : std::as_const(o.convexClips)) {
        appendKey(o.key, qQNaN());
        for (const QPointF &p : clip) {
            appendKey(o.key, p.x());
            appendKey(o.key, p.y());
        }
    }
    return o;
}

void VectorDrawing::appendFigureTriangles(const Figure &figure, double fineness, QList<Vertex> &out) const
{
    const QRectF bounds = figure.path.boundingRect();
    const ColorAt fill = colorFor(figure.fill, figure.fillOpacity * figure.opacity, bounds);
    const ColorAt stroke = figure.strokeWidth > 0
        ? colorFor(figure.stroke, figure.strokeOpacity * figure.opacity, bounds)
        : ColorAt();
    if (!fill && !stroke)
        return;
    const Outline outline = outlineOf(figure, bool(fill), bool(stroke), fineness);

    static QMutex cacheLock;
    static QHash<QByteArray, QSharedPointer<const FigureGeometry>> cache;
    static qsizetype cachedBytes = 0;
    QSharedPointer<const FigureGeometry> geometry;
    {
        QMutexLocker locked(&cacheLock);
        geometry = cache.value(outline.key);
    }
    if (!geometry) {
        auto built = QSharedPointer<FigureGeometry>::create();
        // Curves are flattened in device pixels, as a painter flattens them.
        const QTransform up = QTransform::fromScale(fineness, fineness);
        const QTransform down = QTransform::fromScale(1 / fineness, 1 / fineness);
        const QList<QPolygonF> subpaths = figure.path.toSubpathPolygons(up);
        if (fill) {
            for (const QPolygonF &subpath : subpaths)
                vectormesh::fill(down.map(subpath), built->fill);
        }
        if (stroke) {
            const double half = figure.strokeWidth / 2;
            // A pen's default miter limit: twice its width from the corner.
            constexpr double kMiterLimit = 4;
            const vectormesh::Cap cap = figure.cap == Qt::RoundCap
                ? vectormesh::Cap::Round
                : (figure.cap == Qt::SquareCap ? vectormesh::Cap::Square : vectormesh::Cap::Flat);
            for (const QPolygonF &flattened : subpaths) {
                const QPolygonF subpath = down.map(flattened);
                // A hand-drawn loop of many points is stroked as the line it was drawn as.
                const bool closed = subpath.size() > 2 && subpath.first() == subpath.last()
                    && subpath.size() <= vectormesh::kMaxClippedCorners;
                if (!closed) {
                    vectormesh::openStroke(subpath, half, cap, kMiterLimit, built->stroke);
                    continue;
                }
                // Clipped to its own outline, only the inner half of the border shows.
                vectormesh::closedBand(subpath, half, true, kMiterLimit, built->stroke);
                if (!outline.ownOutlineClip)
                    vectormesh::closedBand(subpath, half, false, kMiterLimit, built->stroke);
            }
        }
        const QPolygonF viewport(QRectF(QPointF(0, 0), m_size));
        for (vectormesh::Triangles *part : {&built->fill, &built->stroke}) {
            for (const QPolygonF &clip : std::as_const(outline.convexClips))
                vectormesh::clipToConvex(*part, 0, clip);
            vectormesh::clipToConvex(*part, 0, viewport);
        }
        geometry = built;
        // Bounded in number and in bytes: free lines are each their own, and one may be large.
        const qsizetype bytes = outline.key.size()
            + (built->fill.size() + built->stroke.size()) * qsizetype(sizeof(QPointF));
        if (bytes <= kGeometryCacheBytes / 16) {
            QMutexLocker locked(&cacheLock);
            if (cache.size() >= 2048 || cachedBytes + bytes > kGeometryCacheBytes) {
                cache.clear();
                cachedBytes = 0;
            }
            if (!cache.contains(outline.key)) {
                cache.insert(outline.key, geometry);
                cachedBytes += bytes;
            }
        }
    }
    out.reserve(out.size() + geometry->fill.size() + geometry->stroke.size());
    for (const QPointF &p : geometry->fill)
        out.append({p, fill(p)});
    for (const QPointF &p : geometry->stroke)
        out.append({p, stroke(p)});
}

double VectorDrawing::finenessFor(double pixelsPerUnit)
{
    if (!(pixelsPerUnit > kCoarsestFineness))
        return kCoarsestFineness;
    if (!(pixelsPerUnit < kFinestFineness))
        return kFinestFineness;
    return std::exp2(std::ceil(std::log2(pixelsPerUnit)));
}

QList<VectorDrawing::Vertex> VectorDrawing::triangles(double pixelsPerUnit) const
{
    const double fineness = finenessFor(pixelsPerUnit);
    // Held while built: views sharing the document on other threads wait for it.
    QMutexLocker locked(&m_trianglesLock);
    const auto built = m_triangles.constFind(fineness);
    if (built != m_triangles.cend())
        return *built;
    QList<Vertex> out;
    if (drawable(m_size)) {
        for (const Figure &f : m_figures)
            appendFigureTriangles(f, fineness, out);
    }
    // One step kept: the views sharing a document show it at one zoom.
    m_triangles.clear();
    m_triangles.insert(fineness, out);
    return out;
}
