#pragma once

#include "cprojectparser.h"
#include "projectdata.h"

#include <QByteArray>

// The common form of a project file read in one pass over its bytes, without the stream
// reader: UTF-8 text, the declaration the writer puts first (or none), elements whose
// attributes stand in double quotes, the five named entities and decimal character references
// in attribute values, and whitespace between the elements. Whatever lies outside that form,
// and every file that breaks a rule of XML or a bound of CProjectParser, is declined and left
// to the stream reader, whose result and error texts stay the reference: the scanner decides
// no error of its own. The cancel check is asked as the stream reader asks it, once before
// each CProjectParser::PIECE_BYTES of text.
class CProjectScanner
{
public:
    enum Result
    {
        Read,      // root holds the document's root element
        Declined,  // root untouched: the stream reader decides
        Cancelled, // root untouched: the cancel check asked to stop
    };

    // What a reader that takes the document a step at a time is handed while it is scanned, each
    // element as soon as it is complete, in document order: the root's start tag, each window of a
    // "forms" section, each section (a child of the root). A window or section handed over is
    // then dropped from the tree, all but its tag: the file's elements are never all held at
    // once. Whatever was handed over counts for nothing unless the scan ends in Read.
    class Sink
    {
    public:
        virtual ~Sink() = default;
        // The root element with its attributes, without children.
        virtual void Root(const ProjectElement &root) = 0;
        // A child of a root child tagged "forms".
        virtual void Form(const ProjectElement &form) = 0;
        // A child of the root; the forms handed over before are in it with their tags only.
        virtual void Section(const ProjectElement &section) = 0;
    };

    // With a sink, root holds only the root element's start tag and the sections' tags.
    static Result Scan(const QByteArray &text, ProjectElement &root, const CProjectParser::CancelCheck &cancelled,
                       Sink *sink = nullptr);
};
