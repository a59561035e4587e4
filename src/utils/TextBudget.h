#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a text from the server may cost before it is laid out: its length, the length of one
// character with its marks, and the nesting of direction controls. Lengths count UTF-16 units.
namespace textbudget {

// A chat message's text: about twenty pages of prose.
constexpr qsizetype kMessageChars = 65536;
// A sender's or recipient's name, and the time stamp the server writes.
constexpr qsizetype kNameChars = 256;
constexpr qsizetype kTimeChars = 64;
// One user-perceived character (a base and everything joined to it): a base and the 30
// combining marks that the stream-safe text format admits, more than any script needs.
constexpr qsizetype kClusterUnits = 32;
// Nesting of direction embeddings, overrides and isolates: the bidirectional algorithm's own
// maximum, beyond which controls have no effect.
constexpr int kBidiDepth = 125;

// The marks a cut text ends with.
inline const QString kTextCutMark = QStringLiteral(" […]");
inline const QString kNameCutMark = QStringLiteral("…");

// Cuts `text` to at most `limit` units, the mark included, never inside a character; true when
// it was cut.
bool cut(QString &text, qsizetype limit, const QString &mark);

// Passes a text through, one unit at a time, into what may be laid out: characters longer than
// kClusterUnits keep their first units, direction controls nested deeper than kBidiDepth are
// dropped together with their ends, and finish() closes the ones left open, so that the text
// cannot turn what follows it. With `breakEvery`, a zero-width space goes into every run of
// that many units without a blank, where a line may then break.
class Tamer
{
public:
    explicit Tamer(const QString &plain, qsizetype breakEvery = 0);

    // Appends what unit `i` of the text becomes; units are taken in order.
    void take(qsizetype i, QString &out);
    // A line ends here (markup that starts a new line).
    void lineBreak() { m_run = 0; }
    void finish(QString &out);

    qsizetype droppedMarks() const { return m_droppedMarks; }
    qsizetype droppedControls() const { return m_droppedControls; }

private:
    QString m_plain;
    QList<bool> m_clusterStart;
    qsizetype m_breakEvery;
    qsizetype m_cluster = 0; // units of the current character kept so far
    bool m_dropping = false; // the current character is past its bound
    qsizetype m_run = 0;
    QString m_open; // the open controls, innermost last: 'E' embedding or override, 'I' isolate
    int m_overflowEmbeddings = 0;
    int m_overflowIsolates = 0;
    qsizetype m_droppedMarks = 0;
    qsizetype m_droppedControls = 0;
};

// The text tamed whole; `dropped`, when given, gains the number of units left out.
QString tamed(const QString &text, qsizetype *dropped = nullptr);

// Splits a text into pieces of at most `limit` units, each ending at a line feed (left out)
// or after a blank when one lies in its last quarter, and never inside a character.
QStringList pieces(const QString &text, qsizetype limit);

} // namespace textbudget
