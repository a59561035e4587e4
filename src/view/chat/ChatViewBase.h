#pragma once

#include "framework/BindableList.h"
#include "vo/Forward.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <optional>
#include <QtQml/qqmlregistration.h>

struct CollectionChange;
class QTextDocument;

// The transcript: one rich-text line per message shown, in order. A list model, so that the
// display makes only the lines in view and an append costs the same at any length. A long
// line is shown as rows of at most ROW_CHARS characters, each laid out on its own, so that
// no line takes the display more than a frame.
class ChatTranscript : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat view holds the transcript.")
    Q_PROPERTY(int length READ length NOTIFY lengthChanged)

public:
    static constexpr qsizetype ROW_CHARS = 2048;
    enum Roles { LineRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    // A line and the rows it is shown as.
    struct Line
    {
        QString text;
        QStringList rows;
    };

    int length() const { return int(m_lines.size()); }
    const QStringList &lines() const { return m_lines; }
    void append(const Line &line);
    void reset(const QList<Line> &lines);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void lengthChanged();

private:
    QStringList m_lines;
    QStringList m_rows;
};

// Text that entered a field (typed, pasted, committed, inserted, dropped); a handler can
// cancel it, so that the field keeps what it held before.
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
    // The transcript's lines, and its display (a list of rich-text lines).
    Q_PROPERTY(ChatTranscript *transcript READ transcript CONSTANT)
    // The transcript display and the input: a text area, whose document is watched, so that
    // text entering it by any way passes the typing rule.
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
    // Text that entered the input; inputText() is the field as it was before.
    void onTextInput(TextInputEvent &event);
    void onMessagesChange(const CollectionChange &change);
    void onTypingTimerComplete();
    void Init();
    void chatText_updateCompleteHandler();

    ChatTranscript *transcript() const { return m_transcript; }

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

private:
    void setTyping(bool typing);
    QString inputText() const;
    void onInputChanged();
    void removeFromInput(qsizetype position, qsizetype length);
    void emptyInput();
    ChatTranscript::Line lineOf(const ChatMessagePtr &message);

    QString m_title;
    QPointer<BindableList> m_messages;
    QMetaObject::Connection m_messagesConnection;
    QPointer<QQuickItem> m_chatText;
    QPointer<QQuickItem> m_textInput;
    QPointer<QTextDocument> m_inputDocument;
    QMetaObject::Connection m_inputConnection;
    // The input's text after its last change, and, while the typing rule runs, the text
    // before the new text entered.
    QString m_inputSeen;
    std::optional<QString> m_inputBefore;
    bool m_editingInput = false;
    double m_runtimeDPI = 0;
    int m_transcriptFontSize = 0;
    ChatTranscript *m_transcript = nullptr;
    bool m_typing = false;
    QTimer *m_typingTimer = nullptr;
};
