#include "PresentationViewBase.h"

#include "WhiteBoard.h"
#include "vo/Constants.h"

#include <QQuickWindow>

PresentationViewBase::PresentationViewBase(QQuickItem *parent)
    : QQuickItem(parent)
{}

void PresentationViewBase::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    setState(BASE_STATE);
    // The status bound at creation applies at once, once the layout's states exist.
    applyStatus(m_presentationStatus);
}

void PresentationViewBase::setPresentationStatus(int status)
{
    if (m_complete)
        applyStatus(status);
    if (status == m_presentationStatus)
        return;
    m_presentationStatus = status;
    emit presentationStatusChanged();
}

void PresentationViewBase::applyStatus(int status)
{
    switch (status) {
    case FileStatus::NORMAL:
        setState(PRESENTATION_STATE);
        break;
    case FileStatus::UPLOADING:
    case FileStatus::PROCESSING:
        break;
    default:
        setState(BASE_STATE);
        break;
    }
}

void PresentationViewBase::setWhiteBoard(WhiteBoard *board)
{
    if (board == m_whiteBoard)
        return;
    m_whiteBoard = board;
    if (m_whiteBoard) {
        // The app's window is its screen: the same on a phone, a part of a desktop's.
        const double displayWidth = window() ? window()->width() : 0;
        m_whiteBoard->setScale(WhiteBoard::initialScale(m_runtimeDPI, displayWidth));
    }
    emit whiteBoardChanged();
    updateButtons();
}

void PresentationViewBase::setRuntimeDPI(double dpi)
{
    if (dpi == m_runtimeDPI)
        return;
    m_runtimeDPI = dpi;
    emit runtimeDPIChanged();
}

void PresentationViewBase::updateButtons()
{
    const bool enabled = m_whiteBoard && m_whiteBoard->scale() > kMinZoomOutScale;
    if (enabled == m_zoomOutEnabled)
        return;
    m_zoomOutEnabled = enabled;
    emit zoomOutEnabledChanged();
}
