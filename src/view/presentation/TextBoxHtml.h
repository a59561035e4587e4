#pragma once

#include <QString>

// The text box's HTML (paragraphs with alignment, line breaks, bold, italic, underline,
// font colour, size and face, list items) as Qt rich text. Only these survive, with
// checked attribute values; every other tag, and any stray markup character, is shown as
// text. Entities are kept when well formed. Safe on any thread (text boxes convert their
// texts where they draw them).
//
// Within a budget: the first kSourceChars of the markup are read, at most kShownChars of text
// are shown (a longer text ends with a mark), tags nested deeper than kMarkupDepth are left
// out with their content kept, characters and direction controls are tamed as in chat lines,
// and a run of kUnbrokenRun characters without a blank may break, so that laying the text out
// costs about as much as its length. What is cut is logged.
namespace textboxhtml {
// A page of a slide holds a few hundred words: the bounds are many pages over that.
constexpr qsizetype kSourceChars = 32768;
constexpr qsizetype kShownChars = 16384;
// The service's own markup nests about five deep (paragraph, font, bold, italic, underline).
constexpr qsizetype kMarkupDepth = 32;
constexpr qsizetype kUnbrokenRun = 256;

QString toRichText(const QString &html);
} // namespace textboxhtml
