#pragma once

#include "projectbounds.h"
#include "projectdata.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The XML side of reading a project file: turns its text into a tree of elements. Every bound
// is checked while the text streams through the parser, before anything of the element that
// breaks it is kept, so a hostile file costs no more memory and time than the bounds allow.
// The text goes to the parser in pieces; input that has not ended a token (a start tag with
// its attributes, a text, a comment, a document type) after MAX_TOKEN_BYTES is refused (the
// check runs between pieces, so a token passes it by up to two pieces), and so are attribute
// values beyond their length, more text than MAX_TEXT_TOTAL, too many elements or attributes
// and too deep a nesting. MAX_TEXT_TOTAL also bounds what a loaded project holds, and so the
// time its save takes.
//
// Fails (false, an error text naming the bound, or the line and column where the XML broke):
// every failure leaves root as it was.
//
// A file in the form the writer writes is read by CProjectScanner in one pass over its bytes;
// any other file, and every file that fails, goes through the stream reader, so that what a
// file reads as and the error it fails with are the stream reader's in either case.
class CProjectParser
{
public:
    static constexpr int MAX_ELEMENTS = ProjectBounds::MAX_ELEMENTS;
    static constexpr int MAX_ATTRIBUTES = ProjectBounds::MAX_ATTRIBUTES;
    static constexpr int MAX_DEPTH = 8;
    // Characters of one attribute value: the saved layouts (Base64 of the main window's and
    // the tab pages' geometry and dock state), and every other value.
    static constexpr int MAX_LAYOUT_LENGTH = 1 << 20;
    static constexpr int MAX_TEXT_LENGTH = 1 << 14;
    // Characters of all attribute values and texts together.
    static constexpr int MAX_TEXT_TOTAL = ProjectBounds::MAX_TEXT_TOTAL;
    static constexpr int MAX_TOKEN_BYTES = 4 << 20;
    // Bytes handed to the parser at a time; the cancel check runs between them.
    static constexpr int PIECE_BYTES = 64 << 10;

    // Asked between pieces of input; true ends the parse with an error.
    using CancelCheck = std::function<bool()>;

    static bool Parse(const QByteArray &text, ProjectElement &root, QString *error,
                      const CancelCheck &cancelled = CancelCheck());
    // The error of a parse the cancel check ended.
    static QString CancelledError();
    // The stream reader alone: the same result and error as Parse for every text.
    static bool ParseWithReader(const QByteArray &text, ProjectElement &root, QString *error,
                                const CancelCheck &cancelled = CancelCheck());

    // Whether the attribute of an element under section (the root's child) is a saved layout.
    static bool IsLayoutAttribute(const QString &section, const QString &attribute);
};
