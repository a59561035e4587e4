#include "SkinStates.h"

QStringList SkinStates::playerStateGroups(const QString &state)
{
    static const QStringList bases = {
        QStringLiteral("uninitialized"), QStringLiteral("loading"),  QStringLiteral("ready"),
        QStringLiteral("playing"),       QStringLiteral("paused"),   QStringLiteral("buffering"),
        QStringLiteral("playbackError"), QStringLiteral("disabled"),
    };
    static const QString fs = QStringLiteral("AndFullScreen");
    QString base = state;
    const bool full = state.endsWith(fs);
    if (full)
        base.chop(fs.size());
    if (!bases.contains(base))
        return {};
    QStringList groups = {base + QStringLiteral("States"),
                          full ? QStringLiteral("fullScreenStates") : QStringLiteral("normalStates")};
    groups.sort();
    return groups;
}

QStringList SkinStates::buttonStateGroups(const QString &state)
{
    if (state == QLatin1String("over"))
        return {QStringLiteral("overStates")};
    if (state == QLatin1String("down"))
        return {QStringLiteral("downStates")};
    if (state == QLatin1String("disabled"))
        return {QStringLiteral("disabledStates")};
    if (state == QLatin1String("upAndSelected"))
        return {QStringLiteral("selectedStates"), QStringLiteral("selectedUpStates")};
    if (state == QLatin1String("overAndSelected"))
        return {QStringLiteral("selectedStates"), QStringLiteral("overStates")};
    if (state == QLatin1String("downAndSelected"))
        return {QStringLiteral("selectedStates"), QStringLiteral("downStates")};
    if (state == QLatin1String("disabledAndSelected"))
        return {QStringLiteral("selectedStates"), QStringLiteral("selectedUpStates"),
                QStringLiteral("disabledStates")};
    return {};
}

bool SkinStates::inGroup(const QString &state, const QString &group)
{
    return playerStateGroups(state).contains(group) || buttonStateGroups(state).contains(group);
}

QString SkinStates::buttonState(bool enabled, bool down, bool hovered, bool selected)
{
    QString s = !enabled ? QStringLiteral("disabled")
        : down           ? QStringLiteral("down")
        : hovered        ? QStringLiteral("over")
                         : QStringLiteral("up");
    if (selected)
        s += QStringLiteral("AndSelected");
    return s;
}

void VideoPlayerSkinState::setState(const QString &s)
{
    if (s == m_state)
        return;
    m_state = s;
    emit changed();
}

bool VideoPlayerSkinState::fullScreen() const { return m_state.endsWith(QLatin1String("AndFullScreen")); }

bool VideoPlayerSkinState::statusOverlayIncluded() const
{
    return m_state != QLatin1String("playing") && m_state != QLatin1String("playingAndFullScreen");
}

double VideoPlayerSkinState::alpha() const
{
    return (m_state == QLatin1String("disabled") || m_state == QLatin1String("disabledAndFullScreen")) ? 0.5
                                                                                                       : 1.0;
}

QColor VideoPlayerSkinState::controlsFill() const
{
    if (!fullScreen())
        return {};
    QColor c(0x1E1E1E);
    c.setAlphaF(0.55f);
    return c;
}

QColor VideoPlayerSkinState::controlsOutline() const
{
    if (!fullScreen())
        return {};
    QColor c(0x222222);
    c.setAlphaF(0.0f);
    return c;
}

QColor VideoPlayerSkinState::timeTextColor() const { return fullScreen() ? QColor(0xFFFFFF) : QColor(); }

QColor VideoPlayerSkinState::chromeColor() const { return fullScreen() ? QColor(0xCCCCCC) : QColor(); }

QColor SkinStates::tint(const QColor &base, const QColor &chrome)
{
    if (!chrome.isValid())
        return base;
    const double n = 0xCC / 255.0;
    auto ch = [n](double b, double t) { return qBound(0.0, b * t / n, 1.0); };
    return QColor::fromRgbF(float(ch(base.redF(), chrome.redF())), float(ch(base.greenF(), chrome.greenF())),
                            float(ch(base.blueF(), chrome.blueF())), base.alphaF());
}
