#pragma once

#include "framework/BindableList.h"
#include "vo/Forward.h"

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QTextDocument;
struct CollectionChange;

// Text typed or pasted into a field, before it enters the field; a handler can cancel it.
struct TextInputEvent
{
    QString text;
    bool cancelled = false;
    void preventDefault() { cancelled = true; }
};

// The chat tab's behaviour: the transcript follows the model's chat list as rich text, one
// paragraph per message; the input sends a typing notice at most once per TYPING_PERIOD and
// sends its text on Enter or by the send button. ChatView.qml lays it out.
class ChatViewBase : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(BindableList *messages READ messages WRITE setMessages NOTIFY messagesChanged)
    Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
    // The transcript display (a rich text edit) and the input (a text area).
    Q_PROPERTY(QQuickItem *chatText READ chatText WRITE setChatText NOTIFY chatTextChanged)
    Q_PROPERTY(QQuickItem *textInput READ textInput WRITE setTextInput NOTIFY textInputChanged)
    // The screen density of the application class; below 320 the transcript's font size is
    // TRANSCRIPT_FONT_SIZE layout units (transcriptFontSize), otherwise 0 (the default).
    Q_PROPERTY(double runtimeDPI READ runtimeDPI WRITE setRuntimeDPI NOTIFY runtimeDPIChanged)
    Q_PROPERTY(int transcriptFontSize READ transcriptFontSize NOTIFY transcriptFontSizeChanged)

public:
    static constexpr int TYPING_PERIOD = 10000;
    static constexpr int TRANSCRIPT_FONT_SIZE = 34;
    static inline const QString PUBLIC_COLOR = QStringLiteral("#000000");
    static inline const QString PRIVATE_COLOR = QStringLiteral("#930000");

    explicit ChatViewBase(QQuickItem *parent = nullptr);
    ~ChatViewBase() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    BindableList *messages() const { return m_messages; }
    // Rebuilds the transcript from the list and follows its changes.
    void setMessages(BindableList *list);
    bool typing() const { return m_typing; }
    QQuickItem *chatText() const { return m_chatText; }
    void setChatText(QQuickItem *item);
    QQuickItem *textInput() const { return m_textInput; }
    void setTextInput(QQuickItem *item);
    double runtimeDPI() const { return m_runtimeDPI; }
    void setRuntimeDPI(double dpi);
    int transcriptFontSize() const { return m_transcriptFontSize; }

    // The rich-text line of one message; with `add`, also appended to the transcript.
    QString formatMessage(const ChatMessagePtr &message, bool add);
    // Sends the input's text, trimmed, as a public message; an empty text sends nothing.
    Q_INVOKABLE void SendText();
    // Text typed or pasted into the input, before it enters the field.
    void onTextInput(TextInputEvent &event);
    void onMessagesChange(const CollectionChange &change);
    void onTypingTimerComplete();
    void Init();
    void chatText_updateCompleteHandler();

    // The transcript's document (null until the display is set).
    QTextDocument *transcript() const;

signals:
    void titleChanged();
    void messagesChanged();
    void typingChanged();
    void chatTextChanged();
    void textInputChanged();
    void runtimeDPIChanged();
    void transcriptFontSizeChanged();
    // A line was added at the end: the display scrolls to it.
    void lineAppended();
    // The transcript was made anew from a list.
    void rebuilt();

protected:
    void componentComplete() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appendLine(const QString &line);
    void setTyping(bool typing);
    QString inputText() const;

    QString m_title;
    QPointer<BindableList> m_messages;
    QMetaObject::Connection m_messagesConnection;
    QPointer<QQuickItem> m_chatText;
    QPointer<QQuickItem> m_textInput;
    double m_runtimeDPI = 0;
    int m_transcriptFontSize = 0;
    bool m_typing = false;
    QTimer *m_typingTimer = nullptr;
};
