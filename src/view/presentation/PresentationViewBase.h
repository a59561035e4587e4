#pragma once

#include <QPointer>
#include <QQuickItem>

class WhiteBoard;
Q_MOC_INCLUDE("WhiteBoard.h")

// What the presentation tab does besides its layout: the view state by the model's
// presentation status, and the zoom-out button's rule.
class PresentationViewBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A file status code (0 none, 1 normal, 2 uploading, 3 processing, 4 error); the layout
    // binds the model's.
    Q_PROPERTY(int presentationStatus READ presentationStatus WRITE setPresentationStatus NOTIFY
                   presentationStatusChanged)
    // Density the layouts are scaled by (the application's runtimeDPI); 0 takes the
    // screen's own.
    Q_PROPERTY(double runtimeDPI READ runtimeDPI WRITE setRuntimeDPI NOTIFY runtimeDPIChanged)
    // Created by the layout on the first entry into "PresentationState"; given its initial
    // scale when set.
    Q_PROPERTY(WhiteBoard *whiteBoard READ whiteBoard WRITE setWhiteBoard NOTIFY whiteBoardChanged)
    // Set by updateButtons(): the whiteboard may be zoomed out further.
    Q_PROPERTY(bool zoomOutEnabled READ zoomOutEnabled NOTIFY zoomOutEnabledChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    static inline const QString BASE_STATE = QStringLiteral("BaseState");
    static inline const QString PRESENTATION_STATE = QStringLiteral("PresentationState");
    static constexpr double kMinZoomOutScale = 0.6;

    explicit PresentationViewBase(QQuickItem *parent = nullptr);

    int presentationStatus() const { return m_presentationStatus; }
    void setPresentationStatus(int status);
    double runtimeDPI() const { return m_runtimeDPI; }
    void setRuntimeDPI(double dpi);
    WhiteBoard *whiteBoard() const { return m_whiteBoard; }
    void setWhiteBoard(WhiteBoard *board);
    bool zoomOutEnabled() const { return m_zoomOutEnabled; }
    QString title() const { return QStringLiteral("Презентация"); }

    // Enables zooming out while the whiteboard's horizontal scale is above 0.6.
    Q_INVOKABLE void updateButtons();

signals:
    void presentationStatusChanged();
    void whiteBoardChanged();
    void runtimeDPIChanged();
    void zoomOutEnabledChanged();

protected:
    void componentComplete() override;

private:
    void applyStatus(int status);

    int m_presentationStatus = 0;
    double m_runtimeDPI = 0;
    bool m_complete = false;
    QPointer<WhiteBoard> m_whiteBoard;
    bool m_zoomOutEnabled = false;
};
