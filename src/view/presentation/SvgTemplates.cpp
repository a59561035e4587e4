#include "SvgTemplates.h"

namespace svgtemplates {
namespace {

const QString kSvgNs = QStringLiteral("http://www.w3.org/2000/svg");
const QString kXlinkNs = QStringLiteral("http://www.w3.org/1999/xlink");

QString assemble(const char *head, const char *tail)
{
    return QString::fromUtf8(head) + kSvgNs + QStringLiteral("\" xmlns:xlink=\"") + kXlinkNs
        + QString::fromUtf8(tail);
}

// The gradient of every closed figure, from the start colour at the left to the end colour.
#define ZV_SCOLOR                                                                                            \
    R"svg(<linearGradient id="scolor" x1="0" y1="0%" x2="100%" y2="0%"><stop offset="0%" style="stop-color:#%start_color%;stop-opacity:%opacity%"/><stop offset="100%" style="stop-color:#%end_color%;stop-opacity:%opacity%"/></linearGradient>)svg"

const char *const kRectangleHead = R"svg(<svg width="150" height="150"  version="1.1" xmlns=")svg";
const char *const kRectangleTail =
    R"svg("><defs>)svg" ZV_SCOLOR
    R"svg(<clipPath id="pp111"><use xlink:href="#p"/></clipPath></defs><g clip-path="url(#pp)"><rect id="p" x="0" y="0" width="150" height="150" style="fill:url(#scolor);stroke:#%border_color%;stroke-width:%border_width%"/></g></svg>)svg";

const char *const kEllipseHead = R"svg(<svg width="150" height="150"  version="1.1" xmlns=")svg";
const char *const kEllipseTail =
    R"svg("><defs>)svg" ZV_SCOLOR
    R"svg(<clipPath id="pp"><use xlink:href="#p"/></clipPath></defs><g  clip-path="url(#pp)"><ellipse id="p" cx="75" cy="75" rx="75" ry="75" style="fill:url(#scolor);stroke:#%border_color%;stroke-width:%border_width%"/></g></svg>)svg";

const char *const kTriangleHead = R"svg(<svg width="152" height="122"  version="1.1" xmlns=")svg";
const char *const kTriangleTail =
    R"svg("><defs>)svg" ZV_SCOLOR
    R"svg(<clipPath id="pp"><use xlink:href="#p"/></clipPath></defs><g clip-path="url(#pp)"><polygon id="p" points="75,0 150,120 0,120" style="fill:url(#scolor);stroke:#%border_color%;stroke-width:%border_width%;stroke-opacity:%opacity%"/></g></svg>)svg";

const char *const kStarHead = R"svg(<svg width="231" height="226"  version="1.1" xmlns=")svg";
const char *const kStarTail =
    R"svg("><defs>)svg" ZV_SCOLOR
    R"svg(<clipPath id="pp"><use xlink:href="#p"/></clipPath></defs><g clip-path="url(#pp)"><polygon id="p" points="119,0 148,86 231,86 166,140 192,226 119,175 46,226 72,140 0,86 90,86" style="fill:url(#scolor);stroke:#%border_color%;stroke-width:%border_width%;stroke-opacity:%opacity%"/></g></svg>)svg";

const char *const kHexagonHead = R"svg(<svg width="216" height="250"  version="1.1" xmlns=")svg";
const char *const kHexagonTail =
    R"svg("><defs>)svg" ZV_SCOLOR
    R"svg(<clipPath id="pp"><use xlink:href="#p"/></clipPath></defs><g clip-path="url(#pp)"><polygon id="p" points="108,0 216,63.5 216,187.5 108,250 0,187.6 0,63.5" style="fill:url(#scolor);stroke:#%border_color%;stroke-width:%border_width%;stroke-opacity:%opacity%"/></g></svg>)svg";

const char *const kCurveHead = R"svg(<svg width="%width%" height="%height%" version="1.1" xmlns=")svg";
const char *const kCurveTail =
    R"svg("><defs></defs><path id="p" d="%points%" style="opacity:1;fill-opacity:0;stroke:#%border_color%;stroke-width:%line_width%" stroke-linecap="round"/></svg>)svg";

#undef ZV_SCOLOR

} // namespace

QString forType(const QString &type)
{
    if (type == QLatin1String("Rectangle"))
        return assemble(kRectangleHead, kRectangleTail);
    if (type == QLatin1String("Ellipse"))
        return assemble(kEllipseHead, kEllipseTail);
    if (type == QLatin1String("Triangle"))
        return assemble(kTriangleHead, kTriangleTail);
    if (type == QLatin1String("Star"))
        return assemble(kStarHead, kStarTail);
    if (type == QLatin1String("Hexagon"))
        return assemble(kHexagonHead, kHexagonTail);
    if (type == QLatin1String("CURVE"))
        return assemble(kCurveHead, kCurveTail);
    return QString();
}

} // namespace svgtemplates
