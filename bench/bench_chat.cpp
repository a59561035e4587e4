// Appending one message to a transcript of 10 to 10,000 lines, measured to the rendered
// frame: the chat list gets the message, the chat view adds its line, and the window draws.
// The cost per message should not grow with the transcript.
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/ChatMessage.h"
#include "vo/User.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

ChatMessagePtr message(int i)
{
    auto m = ChatMessagePtr::create();
    m->time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
    m->senderId = QStringLiteral("u%1").arg(i % 40);
    m->senderName = QStringLiteral("Участник %1").arg(i % 40);
    m->text = QStringLiteral("Сообщение номер %1: <b>разметка</b> показана как текст").arg(i);
    m->isPrivate = i % 7 == 0;
    m->recipientId = m->isPrivate ? QStringLiteral("me") : QString();
    m->senderIsManager = i % 5 == 0;
    return m;
}

// The model's transcript of `lines` messages in a chat view on a shown window, drawn once.
struct ShownChat
{
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    BindableList *list = new BindableList;

    explicit ShownChat(int lines)
    {
        DataLocator *model = DataLocator::getInstance();
        auto me = UserPtr::create();
        me->ID = QStringLiteral("me");
        model->setUser(me);
        for (int i = 0; i < lines; ++i)
            list->addItem(QVariant::fromValue(message(i)));
        model->setChatMessages(list);

        window.resize(700, 1000);
        QQmlComponent component(&engine);
        component.setData("import Zelvane.View\nChatView { width: 700; height: 1000 }",
                          QUrl(QStringLiteral("qrc:/b.qml")));
        view.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!view)
            return;
        view->setParentItem(window.contentItem());
        window.show();
        window.grabWindow();
    }
    ~ShownChat()
    {
        view.reset();
        DataLocator::getInstance()->setChatMessages(nullptr);
    }
};

void BM_ChatAppend(benchmark::State &state)
{
    ShownChat chat(int(state.range(0)));
    if (!chat.view) {
        state.SkipWithError("chat view not created");
        return;
    }
    BindableList *list = chat.list;

    int next = int(state.range(0));
    for (auto _ : state) {
        list->addItem(QVariant::fromValue(message(next++)));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(chat.window.grabWindow());
    }
    // The transcript grows by one line per iteration.
    state.counters["lines"] = double(next);
}
BENCHMARK(BM_ChatAppend)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Appending one message at the length the model keeps (64 KiB), beside a short one in the same
// run: 0 a short message, 1 one unbroken word, 2 words, 3 characters each with 31 marks. The
// goal is one frame (16.7 ms) for the longest.
void BM_ChatAppendAtBound(benchmark::State &state)
{
    ShownChat chat(100);
    if (!chat.view) {
        state.SkipWithError("chat view not created");
        return;
    }
    BindableList *list = chat.list;

    QString text;
    switch (state.range(0)) {
    case 1:
        text = QString(65536, u'ж');
        break;
    case 2:
        while (text.size() < 65536)
            text += QStringLiteral("слово word ");
        text.truncate(65536);
        break;
    case 3:
        while (text.size() + 32 <= 65536)
            text += u'a' + QString(31, QChar(0x301));
        break;
    default:
        break;
    }
    int next = 100;
    for (auto _ : state) {
        ChatMessagePtr m = message(next++);
        if (!text.isEmpty())
            m->text = text;
        list->addItem(QVariant::fromValue(m));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(chat.window.grabWindow());
    }
}
BENCHMARK(BM_ChatAppendAtBound)
    ->DenseRange(0, 3)
    ->Iterations(60)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
