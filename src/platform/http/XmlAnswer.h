#pragma once

#include "support/Expected.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QXmlStreamReader>

#include <memory>
#include <optional>
#include <vector>

namespace http {

struct XmlDocumentData;

// One element of a parsed answer: a light handle onto the answer that holds it (copies are
// cheap and keep the answer alive). A null element stands for a missing one.
class XmlElement
{
public:
    XmlElement() = default;

    bool isNull() const { return !m_doc; }
    QString name() const;
    // The text content of the element and of the kept elements below it, in document order.
    QString text() const;
    QString attribute(const QString &name, const QString &defaultValue = QString()) const;
    bool hasAttribute(const QString &name) const;
    // The first child element of that name; any name when it is empty.
    XmlElement firstChildElement(const QString &name = QString()) const;
    XmlElement nextSiblingElement(const QString &name = QString()) const;
    // The child elements of that name (any name when empty), in document order.
    QList<XmlElement> childElements(const QString &name = QString()) const;

    bool operator==(const XmlElement &other) const
    {
        return m_doc == other.m_doc && m_index == other.m_index;
    }

private:
    friend class XmlAnswerReader;
    XmlElement(std::shared_ptr<const XmlDocumentData> doc, int index)
        : m_doc(std::move(doc))
        , m_index(index)
    {}

    std::shared_ptr<const XmlDocumentData> m_doc;
    int m_index = -1;
};

// Which elements of an answer are kept, as paths of element names below the root joined
// by "/", such as "error" or "config/windows_links/windows_link"; a path that ends in "/*"
// keeps every element below the last named one. The root and the elements on a path are
// kept; everything else is read past without being stored.
class XmlSelection
{
public:
    XmlSelection(std::initializer_list<const char *> paths);
    explicit XmlSelection(const QStringList &paths);
    // Every element, as far as the limits allow.
    static XmlSelection everything();

    // The root element alone, for an answer whose content is not read.
    XmlSelection() = default;

private:
    friend class XmlAnswerReader;
    void add(const QString &path);
    int childOf(int node, QStringView name) const;

    struct Node
    {
        QList<QPair<QString, int>> children; // name -> node index
        bool subtree = false;                // everything below is kept
    };
    std::vector<Node> m_nodes{Node{}};
};

// Bounds checked as the answer is read, before anything is stored for an element.
struct XmlLimits
{
    int maxDepth = 32;       // the root counts 1
    int maxElements = 50000; // every element, kept or not
    qint64 maxBytes = 16 << 20;
};

// Reads an answer as it arrives, keeping only the selected elements. Once a failure is
// known the rest is ignored. Its kind is support::kMalformed (not a well-formed XML document,
// or empty) or support::kOverLimit (deeper, longer or larger than the limits).
class XmlAnswerReader
{
public:
    explicit XmlAnswerReader(const XmlSelection &keep = XmlSelection::everything(),
                             const XmlLimits &limits = {});
    ~XmlAnswerReader();
    XmlAnswerReader(const XmlAnswerReader &) = delete;
    XmlAnswerReader &operator=(const XmlAnswerReader &) = delete;

    // Takes the next bytes of the answer; fails once the answer is known to fail.
    support::Expected<void> addData(const QByteArray &bytes);
    // The answer is complete: its root element, or why there is none.
    support::Expected<XmlElement> finish();

    // The failure known so far, if any.
    const std::optional<support::Failure> &failure() const { return m_failure; }
    XmlElement root() const;

    // The whole answer at once.
    static support::Expected<XmlElement> parse(const QByteArray &bytes,
                                               const XmlSelection &keep = XmlSelection::everything(),
                                               const XmlLimits &limits = {});

private:
    void readAvailable();
    void startElement();
    void endElement();
    void characters();
    void fail(const char *kind, const QString &text);
    QString intern(QStringView name);

    XmlSelection m_keep;
    XmlLimits m_limits;
    QXmlStreamReader m_reader;
    std::shared_ptr<XmlDocumentData> m_doc;
    qint64 m_bytes = 0;
    int m_elements = 0;
    int m_depth = 0;
    // Per open element: its kept node (-1 when read past) and its selection node (-1 when
    // nothing below is selected).
    struct Open
    {
        int node;
        int selection;
        bool subtree;
    };
    std::vector<Open> m_open;
    QSet<QString> m_names; // interned element and attribute names
    bool m_finished = false;
    std::optional<support::Failure> m_failure;
};

} // namespace http

Q_DECLARE_METATYPE(http::XmlElement)
