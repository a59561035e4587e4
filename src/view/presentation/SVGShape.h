#pragma once

#include "Shape.h"
#include "VectorDocument.h"
#include "VectorDrawing.h"
#include "vo/graphics/ShapeGeometry.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>

class VectorDrawingItem;

// The whiteboard's vector shape: one of six SVG templates filled with the first record's
// colours, border and opacity (a free line's with its points), built once and drawn
// stretched to the model's size. Later records only move, size and turn it.
class SVGShape : public Shape
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shape views are built by the whiteboard")
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString svgSource READ svgSource NOTIFY svgSourceChanged)

public:
    static inline const QString kShapeClassName = QStringLiteral(
        "dv.view.presentation.whiteboard.graphics::SVGShape");

    static inline const QString RECTANGLE = QStringLiteral("Rectangle");
    static inline const QString ELLIPSE = QStringLiteral("Ellipse");
    static inline const QString TRIANGLE = QStringLiteral("Triangle");
    static inline const QString STAR = QStringLiteral("Star");
    static inline const QString HEXAGON = QStringLiteral("Hexagon");
    static inline const QString CURVE = QStringLiteral("CURVE");

    explicit SVGShape(QQuickItem *parent = nullptr);
    // With a type, the document is built at once.
    explicit SVGShape(const QString &type, QQuickItem *parent = nullptr);

    // The template text of a type; "" for any other value.
    static QString GetShapeXml(const QString &type);
    // 0xRRGGBB as six upper-case hex digits (only the six lowest digits of larger values).
    static QString colorText(qint64 value);
    // Shortest decimal form ("2", "0.5", "102").
    static QString numberText(double value);

    QString type() const { return m_type; }
    void setType(const QString &type);
    // The document once built; empty before.
    QString svgSource() const;
    bool documentBuilt() const { return m_documentBuilt; }
    VectorDrawingItem *svgDrawing() const { return m_svgDrawing; }

    double lineWidth = 0;
    uint lineColor = 0;
    int fillStartColor = 0;
    int fillEndColor = 0;
    bool useGradient = false;
    double opacity = 0;
    QList<PointVOPtr> points;

    // At most this many points of a free line are drawn (the whiteboard's share for the
    // view); taken when the document is built.
    void setPointLimit(qsizetype limit);
    // The points a record's free line would hold at most, for the whiteboard's count.
    static qsizetype drawnPointCount(const QList<PointVOPtr> &points);

    void redraw() override;
    ShapeVOPtr GetShapeData() const override;
    void SetShapeData(const ShapeVOPtr &record) override;
    void Draw(double x, double y) override;
    void zoomChanged() override;
    bool keptForRevisit() const override { return true; }
    qint64 pictureArea() const override;
    void setParked(bool parked) override;

signals:
    void typeChanged();
    void svgSourceChanged();

private:
    void takeDrawingSettings();
    void buildDocument();
    void onViewerAddedToStage();

    QString m_type = QStringLiteral("");
    qsizetype m_pointLimit = shapegeometry::kMaxPoints;
    vectordocument::Values m_values;
    // The document's text is made when it is first read.
    mutable QString m_svgSource;
    mutable bool m_sourceDue = false;
    bool m_documentBuilt = false;
    VectorDrawingItem *m_svgDrawing = nullptr;
};
