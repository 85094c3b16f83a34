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

    static Result Scan(const QByteArray &text, ProjectElement &root, const CProjectParser::CancelCheck &cancelled);
};
