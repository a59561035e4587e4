#pragma once

#include <QObject>

// Whether video surfaces (Qt Multimedia's video outputs) may be made yet. Qt Multimedia's
// GStreamer backend initialises GStreamer when the first surface is made, and on a first
// start GStreamer then builds its plugin registry (hundreds of ms) on the GUI thread, right
// while a room is joined. The client decodes with its own FFmpeg layer and needs GStreamer
// only behind the surfaces and the HTTP player, so at start loadAhead() loads it on a thread
// of its own and the surfaces wait for it; until then a tile shows no picture, and the
// conference screen is drawn and answers meanwhile. Ready from the start unless loadAhead()
// was called. GUI thread.
class MediaBackend : public QObject
{
    Q_OBJECT

public:
    static MediaBackend *instance();

    bool ready() const { return m_ready; }
    void setReady(bool ready);

    // Initialises GStreamer on a thread of its own, with ready() false until it is done
    // (or failed: the backend then tries on its own), 5 s at most. Nothing when another
    // media backend is chosen (QT_MEDIA_BACKEND).
    void loadAhead();

signals:
    void readyChanged();

private:
    bool m_ready = true;
};
