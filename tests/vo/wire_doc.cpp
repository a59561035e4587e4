// Prints the class-name table of docs/wire.md from the record registry:
//   vo_wire_doc > docs/wire.md
#include "vo/Registry.h"

#include <QTextStream>

// Writes a Markdown description of the record format to standard output, taking class names,
// bases, field names and types from the registry. Fixed prose with the value rules comes first,
// then a table of all classes, then one field table per class. Both loops walk classNames(), so
// the overview table and the sections list the same classes in the same order. The registry test
// parses the result, so headings and rows must keep their shape.
int main()
{
    const vo::Registry &reg = vo::Registry::instance();
    QTextStream out(stdout);
    // This prose is not derived from the registry: a change in how values are converted has to be
    // carried over here by hand. The registry test looks for the sentence on null lists and
    // objects word for word.
    out << "# Records on the wire\n\n"
           "The client's records travel to and from the media server as AMF3 typed objects "
           "(object encoding 3). Each record is a class name agreed with the server and its "
           "fields, sent as sealed members in the order below: a subtype sends its base's "
           "fields first, then its own. A server that runs with this client registers these "
           "names (an object of any other class name arrives as an untyped object, and where "
           "the client expects a record it is then ignored).\n\n"
           "Rules for the values:\n\n"
           "- Unset fields: string null (or \"\" where the record's default is \"\"), boolean "
           "false, integer 0, double NaN, record null, list and object null. A list or object that "
           "arrives as null is sent as null again, one that arrives empty as empty; one that holds "
           "items travels as an array (an object as an anonymous object).\n"
           "- A field that arrives missing keeps its default; unknown field names are ignored.\n"
           "- integer fields take doubles too (truncated and clamped to 32 bits); double fields "
           "take integers; a string field takes a number as its text; a value of another type "
           "is ignored and the field keeps its value.\n"
           "- A record field takes a record of its declared class or of a subclass (a "
           "`UserVideoData` where `MediaData` is declared stays a `UserVideoData`); a record of "
           "another class leaves the field unchanged. An entry of a record list that is no "
           "record of the element class arrives as null, so positions are kept (a slide's "
           "deleted shapes are null entries).\n"
           "- The same record object sent twice in one message travels as an AMF3 object "
           "reference and arrives as one object.\n"
           "- `objectClassName` travels with every record; the client neither sets nor reads it.\n\n"
           "The client's local records (`Settings`, `StateVO`, `RegistrationInfo`, `Location`, "
           "`Connection`, `VideoStream`, `SoundStream`) never travel and have no class name.\n\n"
           "## Class names\n\n"
           "| class name | record | base |\n|---|---|---|\n";
    for (const QString &name : reg.classNames()) {
        const QString base = reg.baseClassName(name);
        // An empty base is printed as plain VO, a real one in backticks: Slide gets VO, SVGVO gets
        // `ShapeVO`.
        out << "| \"" << name << "\" | `" << name << "` | "
            << (base.isEmpty() ? QStringLiteral("VO") : "`" + base + "`") << " |\n";
    }
    out << "\n## Fields\n";
    for (const QString &name : reg.classNames()) {
        const QString base = reg.baseClassName(name);
        out << "\n### `" << name << "`\n\n";
        if (!base.isEmpty())
            out << "Extends `" << base << "`.\n\n";
        out << "| field | AMF3 type |\n|---|---|\n";
        // Rows keep the order of fieldsOf(), since that order is part of the format and must not
        // be sorted for reading.
        for (const QString &f : reg.fieldsOf(name))
            out << "| `" << f << "` | " << reg.fieldType(name, f) << " |\n";
    }
    // The stream's destructor flushes the buffered text when main returns.
    return 0;
}
