#pragma once

#include <QString>

// The text box's HTML (paragraphs with alignment, line breaks, bold, italic, underline,
// font colour, size and face, list items) as Qt rich text. Only these survive, with
// checked attribute values; every other tag, and any stray markup character, is shown as
// text. Entities are kept when well formed. Safe on any thread (text boxes convert their
// texts where they draw them).
namespace textboxhtml {
QString toRichText(const QString &html);
}
