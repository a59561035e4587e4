#include "ZelvaneMobile.h"

#include "controllers/AdminController.h"
#include "controllers/ChatController.h"
#include "controllers/DrawController.h"
#include "controllers/FilesController.h"
#include "controllers/MainController.h"
#include "controllers/PresentationController.h"
#include "controllers/RecordController.h"
#include "controllers/ZelvaneController.h"
#include "model/DataLocator.h"
#include "runtime/Runtime.h"
#include "utils/OS.h"

#include "adapters/CallbackAdapter.h"
#include "events/ApplicationEvent.h"

#include <QLocale>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString kZelvanePath = QStringLiteral("/zelvane");

// A large answer or message that the client refuses or drops still passes through the heap.
// glibc raises its mmap and trim thresholds after such a buffer is freed, so the next ones
// stay in the heap and their pages are never given back: fixed thresholds keep large buffers
// mapped on their own and returned when freed.
void returnLargeBuffersWhenFreed()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

} // namespace

ZelvaneMobile::ZelvaneMobile(QObject *parent)
    : QObject(parent)
    , m_modelLocator(DataLocator::getInstance())
{
    returnLargeBuffersWhenFreed();
    // The controllers in their order: a type routed by an earlier one stays with it.
    m_adminController = std::make_unique<AdminController>();
    m_chatController = std::make_unique<ChatController>();
    m_drawController = std::make_unique<DrawController>();
    m_filesController = std::make_unique<FilesController>();
    m_presentationController = std::make_unique<PresentationController>();
    m_recordController = std::make_unique<RecordController>();
    m_zelvaneController = std::make_unique<ZelvaneController>();
    m_mainController = std::make_unique<MainController>();
    QLocale::setDefault(QLocale(LOCALE));
}

ZelvaneMobile::~ZelvaneMobile() = default;

QList<QStringList> ZelvaneMobile::controllerRoutes() const
{
    return {m_adminController->routedTypes(),        m_chatController->routedTypes(),
            m_drawController->routedTypes(),         m_filesController->routedTypes(),
            m_presentationController->routedTypes(), m_recordController->routedTypes(),
            m_zelvaneController->routedTypes(),      m_mainController->routedTypes()};
}

void ZelvaneMobile::addedToScreen()
{
    if (m_onScreen)
        return;
    m_onScreen = true;
    connect(m_modelLocator, &DataLocator::videoStreamChanged, this,
            [this] { setVideoStream(m_modelLocator->videoStreamObject()); });
    setVideoStream(m_modelLocator->videoStreamObject());
}

void ZelvaneMobile::Init()
{
    runtime::Runtime *rt = runtime::Runtime::instance();
    // The platform tests (OS::isAndroid) read the runtime's own version text.
    OS::setVersionProvider([] { return runtime::Runtime::instance()->version(); });
    rt->setKeepAwake(true);
    rt->setBackgroundRunning(true);
    // Replays the invocation that started the client, then reports every later one.
    rt->setInvokeHandler([this](const QStringList &arguments) { onInvoke(arguments); });
}

void ZelvaneMobile::onInvoke(const QStringList &arguments)
{
    const ConnectionPtr connection = m_modelLocator->connection();
    if (m_modelLocator->appInitialized() && connection && connection->connected()) {
        // A room is entered and connected: a new link only brings it back.
        m_modelLocator->setCurrentState(CONFERENCE_STATE);
        return;
    }
    const QString argument = arguments.value(0);
    if (argument.isEmpty()) {
        m_modelLocator->setCurrentState(ENTER_URL_STATE);
        return;
    }
    const std::optional<Utils::Params> parameters = invocationParameters(argument);
    m_modelLocator->setCurrentState(QStringLiteral(""));
    applicationInit(parameters);
}

std::optional<Utils::Params> ZelvaneMobile::invocationParameters(const QString &argument)
{
    const qsizetype slashes = argument.indexOf(QLatin1String("//"));
    const QString link = slashes >= 0 ? argument.mid(slashes + 2) : argument.mid(1);
    return Utils::ParseUrl(link);
}

std::optional<Utils::Params> ZelvaneMobile::typedLinkParameters(const QString &text)
{
    const std::optional<Utils::Params> parsed = Utils::ParseUrl(text);
    if (!parsed)
        return std::nullopt;
    Utils::Params p;
    for (const char *key : {"splash_url", "logo_url", "theme_fill_color_default", "theme_text_color_default",
                            "theme_panel_bg_color_default", "theme_panel_buttons_color_default"}) {
        p.insert(QString::fromLatin1(key), QStringLiteral(""));
    }
    p.insert(QStringLiteral("roomId"), parsed->value(QStringLiteral("room")));
    p.insert(QStringLiteral("userId"), parsed->value(QStringLiteral("code")));
    p.insert(QStringLiteral("isGuest"), QStringLiteral("false"));
    QString url = parsed->value(QStringLiteral("url"));
    const qsizetype cut = url.indexOf(kZelvanePath);
    if (cut >= 0)
        url = url.left(cut);
    p.insert(QStringLiteral("url"), url);
    return p;
}

void ZelvaneMobile::login(const QString &text)
{
    if (text.isEmpty())
        return;
    // A link that cannot start anything is ignored without a message.
    const std::optional<Utils::Params> parameters = typedLinkParameters(text.trimmed());
    if (!parameters)
        return;
    applicationInit(parameters);
}

void ZelvaneMobile::applicationInit(const std::optional<Utils::Params> &parameters)
{
    CallbackAdapter::getInstance()->ApplicationInit(parameters);
}

double ZelvaneMobile::runtimeDPI() const
{
    const runtime::Runtime *rt = runtime::Runtime::instance();
    if (rt->operatingSystem().contains(QLatin1String("iPad"))) {
        const QSize r = rt->screenResolution();
        return (r.width() > 2000 || r.height() > 2000) ? 320 : 160;
    }
    return rt->screenDPI();
}

void ZelvaneMobile::setVideoStream(QObject *stream)
{
    if (!m_onScreen)
        return;
    runtime::Runtime::instance()->requestOrientation(stream ? runtime::Runtime::LandscapeOrientation
                                                            : runtime::Runtime::AnyOrientation);
}

void ZelvaneMobile::activate()
{
    if (!m_activationEnabled)
        return;
    m_activationEnabled = false;
    emit activationEnabledChanged();
    ApplicationEvent e(ApplicationEvent::START_WEBINAR);
    e.dispatch();
}
