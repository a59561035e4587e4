#pragma once

// The slide jump's browser peer: Chromium (found on PATH, or at ZV_CHROMIUM) showing the
// same slides as one inline SVG document in a window of the same size on the same display,
// served from loopback. The page empties the document's group and fills it with the other
// slide's elements, timing from the change to the completed swap of the frame that shows it
// (as the whiteboard's jump is timed to its swap), and beside it to the second animation
// frame after the change, and posts the times back.
#include "presentation/SVGShape.h"
#include "vo/VO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/TextBoxVO.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <cmath>

namespace chromium {

inline QString colour(int rgb) { return QColor::fromRgb(QRgb(rgb)).name(); }

// Points of a regular shape inscribed in the box: `corners` corners, every other one pulled
// in to `inner` of the radius (a star), starting at the top.
inline QString polygon(double w, double h, int corners, double inner)
{
    QStringList points;
    for (int i = 0; i < corners; ++i) {
        const double a = -M_PI / 2 + 2 * M_PI * i / corners;
        const double r = (inner < 1 && i % 2) ? inner : 1.0;
        points << QStringLiteral("%1,%2")
                      .arg(w / 2 + r * w / 2 * std::cos(a))
                      .arg(h / 2 + r * h / 2 * std::sin(a));
    }
    return points.join(' ');
}

// A slide's records as SVG element descriptions: tag and attributes, and a text for texts.
inline QJsonArray elements(const QVariantList &records)
{
    QJsonArray out;
    for (const QVariant &r : records) {
        const auto shape = vo::cast<ShapeVO>(r);
        QJsonObject e;
        const QString at = QStringLiteral("translate(%1,%2)").arg(shape->x).arg(shape->y);
        if (const auto box = vo::cast<TextBoxVO>(r)) {
            e["tag"] = "text";
            e["attrs"] = QJsonObject{{"transform", at},
                                     {"y", 14},
                                     {"font-family", "Arial"},
                                     {"font-size", 14},
                                     {"fill", "#333333"}};
            // The text box's words as one line, its bold part in bold.
            const QRegularExpression bold(QStringLiteral("<B>(.*)</B>"),
                                          QRegularExpression::CaseInsensitiveOption);
            const QString strong = bold.match(box->text).captured(1);
            QString rest = box->text;
            rest.remove(bold).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            e["bold"] = strong;
            e["text"] = rest;
        } else if (const auto v = vo::cast<SVGVO>(r)) {
            QJsonObject a{{"transform", at},
                          {"fill", colour(v->fillStartColor)},
                          {"stroke", colour(v->lineColor)},
                          {"stroke-width", v->lineWidth},
                          {"opacity", v->opacity}};
            const double w = v->width, h = v->height;
            if (v->type == SVGShape::RECTANGLE) {
                e["tag"] = "rect";
                a["width"] = w;
                a["height"] = h;
            } else if (v->type == SVGShape::ELLIPSE) {
                e["tag"] = "ellipse";
                a["cx"] = w / 2;
                a["cy"] = h / 2;
                a["rx"] = w / 2;
                a["ry"] = h / 2;
            } else if (v->type == SVGShape::CURVE) {
                e["tag"] = "polyline";
                QStringList points;
                for (const auto &p : v->points)
                    points << QStringLiteral("%1,%2").arg(p->x).arg(p->y);
                a["points"] = points.join(' ');
                a["fill"] = "none";
            } else {
                e["tag"] = "polygon";
                const int corners = v->type == SVGShape::TRIANGLE ? 3 : v->type == SVGShape::STAR ? 10 : 6;
                a["points"] = polygon(w, h, corners, v->type == SVGShape::STAR ? 0.45 : 1.0);
            }
            e["attrs"] = a;
        }
        out.append(e);
    }
    return out;
}

inline QByteArray page(const QVariantList &first, const QVariantList &second, int jumps)
{
    const QByteArray slides =
        QJsonDocument(QJsonArray{elements(first), elements(second)}).toJson(QJsonDocument::Compact);
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>html,body{margin:0;background:#fff}"
           "</style></head><body><svg id=\"s\" width=\"1280\" height=\"800\" viewBox=\"0 0 720 450\">"
           "<g id=\"g\"></g></svg><script>\n"
           "const slides = "
        + slides + ";\nconst jumps = " + QByteArray::number(jumps)
        + ";\n"
          "const NS = 'http://www.w3.org/2000/svg';\n"
          "const g = document.getElementById('g');\n"
          "function make(e) {\n"
          "  const n = document.createElementNS(NS, e.tag);\n"
          "  for (const k in e.attrs) n.setAttribute(k, e.attrs[k]);\n"
          "  if (e.tag === 'text') {\n"
          "    const b = document.createElementNS(NS, 'tspan'); b.setAttribute('font-weight', 'bold');\n"
          "    b.textContent = e.bold; n.appendChild(b); n.appendChild(document.createTextNode(e.text));\n"
          "  }\n"
          "  return n;\n"
          "}\n"
          "const frame = () => new Promise(r => requestAnimationFrame(r));\n"
          "const bench = window.chrome && chrome.gpuBenchmarking;\n"
          "const swapped = () => new Promise(r => bench.addSwapCompletionEventListener(r));\n"
          "async function run() {\n"
          "  for (const e of slides[1]) g.appendChild(make(e));\n"
          "  await frame(); await frame();\n"
          "  const presented = [], secondFrame = [];\n"
          "  for (let i = 0; i < jumps; ++i) {\n"
          "    const t0 = performance.now();\n"
          "    g.replaceChildren();\n"
          "    for (const e of slides[i % 2]) g.appendChild(make(e));\n"
          "    if (bench) {\n"
          "      const shown = swapped();\n"
          "      frame().then(frame).then(() => secondFrame.push(performance.now() - t0));\n"
          "      await shown;\n"
          "      presented.push(performance.now() - t0);\n"
          "      await frame(); await frame();\n"
          "    } else {\n"
          "      await frame(); await frame();\n"
          "      secondFrame.push(performance.now() - t0);\n"
          "    }\n"
          "  }\n"
          "  const gl = document.createElement('canvas').getContext('webgl');\n"
          "  const info = gl && gl.getExtension('WEBGL_debug_renderer_info');\n"
          "  await fetch('/result', {method: 'POST', body: JSON.stringify({presented, secondFrame,\n"
          "    gpuProcess: bench ? bench.hasGpuProcess() : null,\n"
          "    webgl: info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : ''})});\n"
          "}\n"
          "window.addEventListener('load', () => setTimeout(run, 500));\n"
          "</script></body></html>\n";
}

inline QString program()
{
    const QString set = qEnvironmentVariable("ZV_CHROMIUM");
    return set.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("chromium")) : set;
}

struct Jumps
{
    // Up to the frame with the change presented (its swap completed).
    QList<double> presented;
    // Up to the second animation frame after the change, which may begin before the first
    // one is rastered and swapped.
    QList<double> secondFrame;
    bool gpuProcess = false;
    QString webglRenderer;
};

// Chromium's raster and compositing here: its own choice, which refuses llvmpipe and draws
// with Skia on the CPU, or the GL that the whiteboard draws with (llvmpipe through ANGLE).
enum class Renderer { Default, SameGl };

// Runs the page in a new Chromium on the current display; the jump times in ms, empty when
// Chromium is missing or gave none within the time.
inline Jumps jumpTimes(const QVariantList &first, const QVariantList &second, int jumps,
                       Renderer renderer = Renderer::Default)
{
    const QString chromium = program();
    if (chromium.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    const QByteArray html = page(first, second, jumps);
    Jumps times;
    bool done = false;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *s = server.nextPendingConnection();
        auto *request = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, [s, request] {
            delete request;
            s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s, request] {
            request->append(s->readAll());
            const qsizetype end = request->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = request->left(end);
            qsizetype length = 0;
            for (const QByteArray &line : head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            if (request->size() < end + 4 + length)
                return;
            QByteArray body = "";
            if (head.startsWith("POST /result")) {
                const QJsonObject result = QJsonDocument::fromJson(request->mid(end + 4, length)).object();
                for (const QJsonValue &v : result["presented"].toArray())
                    times.presented.append(v.toDouble());
                for (const QJsonValue &v : result["secondFrame"].toArray())
                    times.secondFrame.append(v.toDouble());
                times.gpuProcess = result["gpuProcess"].toBool();
                times.webglRenderer = result["webgl"].toString();
                done = true;
            } else if (head.startsWith("GET / ")) {
                body = html;
            }
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                     "Content-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    });
    QTemporaryDir profile;
    QStringList args{"--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic",
                     // Gives the page the swap of the frame with its change.
                     "--enable-gpu-benchmarking", "--user-data-dir=" + profile.path(),
                     "--window-position=0,0", "--window-size=1280,800",
                     QStringLiteral("--app=http://127.0.0.1:%1/").arg(server.serverPort())};
    if (renderer == Renderer::SameGl)
        args << "--ignore-gpu-blocklist";
    if (::geteuid() == 0)
        args << "--no-sandbox"; // Chromium does not start as root without it
    QProcess browser;
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.setStandardOutputFile(QProcess::nullDevice());
    browser.start(chromium, args);
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000 && browser.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    browser.terminate();
    if (!browser.waitForFinished(5000)) {
        browser.kill();
        browser.waitForFinished();
    }
    return times;
}

} // namespace chromium
