#pragma once

#include "ShapeDataModel.h"
#include "vo/Forward.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>

// Base of the whiteboard's shape views. The view's position, size and rotation follow its
// model; each kind shows one kind of ShapeVO record. The whiteboard creates a view, gives
// it its record with SetShapeData, and only then adds it to its shapes layer.
class Shape : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shape views are built by the whiteboard")
    Q_PROPERTY(QString ownerId READ ownerId WRITE setOwnerId NOTIFY ownerIdChanged)
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    // ID of the record shown; the whiteboard finds views by it.
    Q_PROPERTY(QString cid READ cid WRITE setCid NOTIFY cidChanged)
    Q_PROPERTY(ShapeDataModel *model READ model WRITE setModel NOTIFY modelChanged)
    // The owner's name.
    Q_PROPERTY(QString toolTip READ ownerName NOTIFY ownerNameChanged)

public:
    explicit Shape(QQuickItem *parent = nullptr);
    ~Shape() override;

    QString ownerId() const { return m_ownerId; }
    void setOwnerId(const QString &id);
    QString ownerName() const { return m_ownerName; }
    void setOwnerName(const QString &name);
    QString cid() const { return m_cid; }
    void setCid(const QString &id);
    ShapeDataModel *model() const { return m_model; }
    void setModel(ShapeDataModel *model);

    // Fits the kind's content to the model.
    virtual void redraw();
    // The view described as a record of its kind.
    virtual ShapeVOPtr GetShapeData() const;
    // Shows a record of the view's kind; a record of another kind changes nothing.
    virtual void SetShapeData(const ShapeVOPtr &record);
    // Stretches the shape so that its lower right corner lies at (x, y) of the whiteboard.
    virtual void Draw(double x, double y);
    // The whiteboard's zoom settled: drawn content is drawn again at the new scale.
    virtual void zoomChanged() {}

    // Whether the view may wait out of sight once it leaves the slide, to show its very record
    // again on a later visit in place of a view built and drawn anew.
    virtual bool keptForRevisit() const { return false; }
    // Pixels of the pictures the view holds.
    virtual qint64 pictureArea() const { return 0; }
    // Waiting out of sight (true), or shown again: its pictures leave or rejoin the budget of
    // those shown.
    virtual void setParked(bool) {}

    // The view's rotation as a record carries it: in (-180, 180].
    static double heldRotation(double degrees);

signals:
    void ownerIdChanged();
    void ownerNameChanged();
    void cidChanged();
    void modelChanged();
    // The pointer entered (true) or left (false) the view, or a tap landed on it.
    void toolTipRequested(bool show);

protected:
    // Runs once, when the view is first put into a parent item (the whiteboard's layer).
    virtual void createChildren() {}
    bool childrenCreated() const { return m_childrenCreated; }

    // What every kind's SetShapeData does first: owner, cid, rotation, position, and the
    // size where the record gives one.
    void applyCommonFields(const ShapeVO &record);
    // The common fields of every kind's GetShapeData.
    void writeCommonFields(ShapeVO &record, const QString &shapeClassName) const;
    // Stretches the model to the corner (x, y) and redraws.
    void drawTo(double x, double y);

    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    void mousePressEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    friend class ShapeDataModel;
    void followModel();
    void onModelX();
    void onModelY();
    void onModelWidth();
    void onModelHeight();
    void onModelRotation();
    void tapped();

    QString m_ownerId = QStringLiteral("");
    QString m_ownerName = QStringLiteral("");
    QString m_cid = QStringLiteral("");
    QPointer<ShapeDataModel> m_model;
    bool m_childrenCreated = false;
};
