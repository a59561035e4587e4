#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The four volume bars of the mute button's symbol. Bar k (1..4) starts at (k - 1) * 0.25
// and is fully shown a quarter above that; the full-screen set draws its entries at 0.75.
class MuteButtonVolume : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged FINAL)
    // Factor applied to each gradient entry: 1 (normal set) or 0.75 (full-screen set).
    Q_PROPERTY(double entryScale READ entryScale WRITE setEntryScale NOTIFY barsChanged FINAL)
    Q_PROPERTY(double bar1 READ bar1 NOTIFY barsChanged FINAL)
    Q_PROPERTY(double bar2 READ bar2 NOTIFY barsChanged FINAL)
    Q_PROPERTY(double bar3 READ bar3 NOTIFY barsChanged FINAL)
    Q_PROPERTY(double bar4 READ bar4 NOTIFY barsChanged FINAL)
public:
    using QObject::QObject;

    // Opacity of bar k for volume v, before the set's entry scale.
    Q_INVOKABLE static double barOpacity(double v, int k);

    double volume() const { return m_volume; }
    void setVolume(double v);
    double entryScale() const { return m_scale; }
    void setEntryScale(double s);
    double bar1() const { return m_bars[0]; }
    double bar2() const { return m_bars[1]; }
    double bar3() const { return m_bars[2]; }
    double bar4() const { return m_bars[3]; }

signals:
    void volumeChanged();
    void barsChanged();

private:
    void recompute();
    double m_volume = 1;
    double m_scale = 1;
    double m_bars[4] = {1, 1, 1, 1};
};
