#include "http/XmlAnswer.h"

namespace http {

// The kept elements of one answer, flat: freeing it never recurses, whatever the nesting.
struct XmlDocumentData
{
    // Links are positions in nodes, with -1 for none, so they stay valid when the vector
    // reallocates. The root element is always node 0.
    struct Node
    {
        QString name;
        QString ownText; // the element's own character data
        QList<QPair<QString, QString>> attributes;
        int firstChild = -1;
        int lastChild = -1;
        int nextSibling = -1;
        qsizetype textOffset = 0; // where in the parent's own text this element stands
    };
    std::vector<Node> nodes;
};

// --- XmlElement -------------------------------------------------------------------

QString XmlElement::name() const { return m_doc ? m_doc->nodes[size_t(m_index)].name : QString(); }

QString XmlElement::text() const
{
    if (!m_doc)
        return QString();
    const auto &node = m_doc->nodes[size_t(m_index)];
    if (node.firstChild < 0)
        return node.ownText;
    // Child text is spliced back in at its recorded offset. For <a>one<b>two</b>three</a>, ownText
    // of a is "onethree" and b has textOffset 3, which gives "one", "two", "three".
    QString out;
    qsizetype pos = 0;
    for (int c = node.firstChild; c >= 0; c = m_doc->nodes[size_t(c)].nextSibling) {
        const qsizetype at = m_doc->nodes[size_t(c)].textOffset;
        out += QStringView(node.ownText).mid(pos, at - pos);
        out += XmlElement(m_doc, c).text(); // nesting is bounded by the depth limit
        pos = at;
    }
    out += QStringView(node.ownText).mid(pos);
    return out;
}

// The default covers a null element or an absent attribute; an attribute present with an empty
// value gives the empty string.
QString XmlElement::attribute(const QString &name, const QString &defaultValue) const
{
    if (m_doc) {
        for (const auto &a : m_doc->nodes[size_t(m_index)].attributes) {
            if (a.first == name)
                return a.second;
        }
    }
    return defaultValue;
}

bool XmlElement::hasAttribute(const QString &name) const
{
    if (!m_doc)
        return false;
    for (const auto &a : m_doc->nodes[size_t(m_index)].attributes) {
        if (a.first == name)
            return true;
    }
    return false;
}

XmlElement XmlElement::firstChildElement(const QString &name) const
{
    if (!m_doc)
        return {};
    for (int c = m_doc->nodes[size_t(m_index)].firstChild; c >= 0; c = m_doc->nodes[size_t(c)].nextSibling) {
        if (name.isEmpty() || m_doc->nodes[size_t(c)].name == name)
            return XmlElement(m_doc, c);
    }
    return {};
}

XmlElement XmlElement::nextSiblingElement(const QString &name) const
{
    if (!m_doc)
        return {};
    for (int c = m_doc->nodes[size_t(m_index)].nextSibling; c >= 0; c = m_doc->nodes[size_t(c)].nextSibling) {
        if (name.isEmpty() || m_doc->nodes[size_t(c)].name == name)
            return XmlElement(m_doc, c);
    }
    return {};
}

// Each step resumes from the previous match, so the sibling chain is walked once. A null element
// gives an empty list.
QList<XmlElement> XmlElement::childElements(const QString &name) const
{
    QList<XmlElement> out;
    for (XmlElement e = firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        out.append(e);
    return out;
}

// --- XmlSelection -----------------------------------------------------------------

XmlSelection::XmlSelection(std::initializer_list<const char *> paths)
{
    for (const char *p : paths)
        add(QString::fromLatin1(p));
}

XmlSelection::XmlSelection(const QStringList &paths)
{
    for (const QString &p : paths)
        add(p);
}

XmlSelection XmlSelection::everything()
{
    XmlSelection s;
    s.m_nodes[0].subtree = true;
    return s;
}

// Paths share their common prefix. On a fresh selection "config/a" creates nodes 1 and 2; adding
// "config/b" reuses 1 and creates 3. Empty parts are skipped, and anything after a "*" is ignored.
void XmlSelection::add(const QString &path)
{
    int node = 0;
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("*")) {
            m_nodes[size_t(node)].subtree = true;
            return;
        }
        int next = childOf(node, part);
        if (next < 0) {
            // The new index is the size before push_back; the child entry and the appended node
            // must agree on it.
            next = int(m_nodes.size());
            m_nodes[size_t(node)].children.append({part, next});
            m_nodes.push_back(Node{});
        }
        node = next;
    }
}

int XmlSelection::childOf(int node, QStringView name) const
{
    for (const auto &c : m_nodes[size_t(node)].children) {
        if (c.first == name)
            return c.second;
    }
    return -1;
}

// --- XmlAnswerReader --------------------------------------------------------------

XmlAnswerReader::XmlAnswerReader(const XmlSelection &keep, const XmlLimits &limits)
    : m_keep(keep)
    , m_limits(limits)
    , m_doc(std::make_shared<XmlDocumentData>())
{
    // Prefixed names are compared as written, as the portal writes them.
    m_reader.setNamespaceProcessing(false);
}

XmlAnswerReader::~XmlAnswerReader() = default;

support::Expected<void> XmlAnswerReader::addData(const QByteArray &bytes)
{
    if (m_failure)
        return *m_failure;
    if (m_finished)
        return {};
    // What fits within the size limit is read first, so that a fault inside it is the fault
    // given, however the transfer cut the answer into pieces.
    const qint64 room = m_limits.maxBytes - m_bytes;
    const bool over = bytes.size() > room;
    const QByteArray fits = over ? bytes.first(qMax<qint64>(room, 0)) : bytes;
    m_bytes += fits.size();
    if (!fits.isEmpty()) {
        m_reader.addData(fits);
        readAvailable();
    }
    if (over && !m_failure)
        fail(support::kOverLimit,
             QStringLiteral("the answer is larger than %1 bytes").arg(m_limits.maxBytes));
    if (m_failure)
        return *m_failure;
    return {};
}

support::Expected<XmlElement> XmlAnswerReader::finish()
{
    if (!m_finished && !m_failure) {
        m_finished = true;
        if (m_bytes == 0) {
            fail(support::kMalformed, QStringLiteral("empty answer"));
        } else {
            // No more data comes: a cut-off answer is now a failure, not a wait.
            readAvailable();
            if (!m_failure && (m_doc->nodes.empty() || !m_open.empty()))
                fail(support::kMalformed,
                     QStringLiteral("the answer ends before its root element is complete"));
        }
    }
    if (m_failure)
        return *m_failure;
    if (m_doc->nodes.empty())
        return support::fail(support::kMalformed, QStringLiteral("the answer has no root element"));
    return root();
}

XmlElement XmlAnswerReader::root() const
{
    if (m_failure || m_doc->nodes.empty())
        return {};
    return XmlElement(m_doc, 0);
}

support::Expected<XmlElement> XmlAnswerReader::parse(const QByteArray &bytes, const XmlSelection &keep,
                                                     const XmlLimits &limits)
{
    XmlAnswerReader reader(keep, limits);
    // A failure while adding stays with the reader and is what finish() gives.
    static_cast<void>(reader.addData(bytes));
    return reader.finish();
}

void XmlAnswerReader::readAvailable()
{
    while (!m_failure) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            characters();
            break;
        case QXmlStreamReader::EndDocument:
            return;
        case QXmlStreamReader::Invalid:
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                if (!m_finished)
                    return; // waits for more
                if (!m_doc->nodes.empty() && m_open.empty())
                    return; // complete: the reader only waited for what may follow the root
            }
            fail(support::kMalformed,
                 QStringLiteral("%1 at line %2, column %3")
                     .arg(m_reader.errorString())
                     .arg(m_reader.lineNumber())
                     .arg(m_reader.columnNumber()));
            return;
        default:
            break; // declarations, comments, processing instructions
        }
    }
}

void XmlAnswerReader::startElement()
{
    ++m_elements;
    ++m_depth;
    if (m_depth > m_limits.maxDepth) {
        fail(support::kOverLimit,
             QStringLiteral("elements nested deeper than %1 at line %2, column %3")
                 .arg(m_limits.maxDepth)
                 .arg(m_reader.lineNumber())
                 .arg(m_reader.columnNumber()));
        return;
    }
    if (m_elements > m_limits.maxElements) {
        fail(support::kOverLimit,
             QStringLiteral("more than %1 elements at line %2, column %3")
                 .arg(m_limits.maxElements)
                 .arg(m_reader.lineNumber())
                 .arg(m_reader.columnNumber()));
        return;
    }

    // Kept: the root, an element on a selected path, or one inside a selected subtree.
    int selection = -1;
    bool subtree = false;
    bool kept = false;
    const int parentNode = m_open.empty() ? -1 : m_open.back().node;
    if (m_open.empty()) {
        selection = 0;
        subtree = m_keep.m_nodes[0].subtree;
        kept = true;
    } else if (parentNode >= 0) {
        const Open &parent = m_open.back();
        if (parent.subtree) {
            subtree = true;
            kept = true;
        } else if (parent.selection >= 0) {
            selection = m_keep.childOf(parent.selection, m_reader.qualifiedName());
            if (selection >= 0) {
                kept = true;
                subtree = m_keep.m_nodes[size_t(selection)].subtree;
            }
        }
    }
    if (!kept) {
        m_open.push_back({-1, -1, false});
        return;
    }

    const int index = int(m_doc->nodes.size());
    XmlDocumentData::Node node;
    node.name = intern(m_reader.qualifiedName());
    const QXmlStreamAttributes attributes = m_reader.attributes();
    node.attributes.reserve(attributes.size());
    for (const QXmlStreamAttribute &a : attributes)
        node.attributes.append({intern(a.qualifiedName()), a.value().toString()});
    if (parentNode >= 0) {
        XmlDocumentData::Node &parent = m_doc->nodes[size_t(parentNode)];
        node.textOffset = parent.ownText.size();
        if (parent.lastChild >= 0)
            m_doc->nodes[size_t(parent.lastChild)].nextSibling = index;
        else
            parent.firstChild = index;
        parent.lastChild = index;
    }
    m_doc->nodes.push_back(std::move(node));
    m_open.push_back({index, selection, subtree});
}

void XmlAnswerReader::endElement()
{
    --m_depth;
    if (!m_open.empty())
        m_open.pop_back();
}

void XmlAnswerReader::characters()
{
    // Whitespace-only runs are dropped, so indentation between elements does not reach text().
    // Text inside a skipped element is dropped too.
    if (m_open.empty() || m_open.back().node < 0 || m_reader.isWhitespace())
        return;
    // Appends, because an element's text can come in several tokens, for example around a child.
    m_doc->nodes[size_t(m_open.back().node)].ownText += m_reader.text();
}

void XmlAnswerReader::fail(const char *kind, const QString &text)
{
    if (m_failure)
        return;
    m_failure = support::Failure{kind, text};
    // What was kept so far goes at once.
    m_doc = std::make_shared<XmlDocumentData>();
    m_open.clear();
    m_open.shrink_to_fit();
    m_reader.clear();
}

// Returns the stored copy for a repeated name, so nodes with equal names share one string buffer
// instead of each holding their own.
QString XmlAnswerReader::intern(QStringView name)
{
    const QString key = name.toString();
    const auto it = m_names.constFind(key);
    if (it != m_names.constEnd())
        return *it;
    m_names.insert(key);
    return key;
}

} // namespace http
