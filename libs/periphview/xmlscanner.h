#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QLatin1String>
#include <QString>
#include <QVector>

// A pull scanner over an XML document held in memory, made for large register descriptions.
// It checks well-formedness (tag nesting, one root, markup syntax, character references)
// and stops at the first fault; it does not expand entities declared in a DOCTYPE.
// Reading follows QXmlStreamReader: ReadNextStartElement, ReadElementText, SkipCurrentElement.
class CXmlScanner
{
    Q_DECLARE_TR_FUNCTIONS(CXmlScanner)

public:
    // The bytes must outlive the scanner. Documents in another encoding than UTF-8 are
    // converted first.
    explicit CXmlScanner(const QByteArray &document);

    // Moves to the next child element of the current element; false at its end or on a fault.
    bool ReadNextStartElement();
    // All text inside the current element, child elements included; moves past its end.
    QString ReadElementText();
    void SkipCurrentElement();
    // When the current element holds nothing but plain text (no markup, references or
    // carriage returns), gives that text as bytes and moves past its end. Otherwise it
    // returns false and leaves the position alone.
    bool ReadPlainText(const char *&text, int &length);
    // Reads what follows the root element; call after the root has been read.
    void Finish();

    bool NameIs(QLatin1String tag) const
    {
        return m_nameLen == tag.size() && memcmp(m_data + m_nameBegin, tag.data(), size_t(m_nameLen)) == 0;
    }
    QString Name() const;
    bool HasAttribute(QLatin1String name) const;
    QString Attribute(QLatin1String name);

    // Byte offset of the current element's start tag.
    qint64 Offset() const { return m_elementOffset; }
    qint64 LineAt(qint64 offset);
    qint64 ColumnAt(qint64 offset) const;

    bool HasError() const { return !m_error.isEmpty(); }
    QString ErrorString() const { return m_error; }
    qint64 ErrorOffset() const { return m_errorOffset; }

private:
    enum Token { TokStart, TokEnd, TokText, TokEof, TokError };

    struct Span
    {
        int begin;
        int length;
    };

    Token NextToken();
    Token ReadStartTag();
    Token ReadEndTag();
    bool SkipPast(const char *marker, int markerLen);
    bool SkipDoctype();
    void AppendText(QString &out, int begin, int end, bool raw);
    bool DecodeReference(int &pos, int end, QByteArray &out);
    void SetError(const QString &message, int offset);
    bool IsSpace(char c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool OnlySpace(int begin, int end) const;
    bool FindAttribute(QLatin1String name, int &valueBegin, int &valueEnd) const;

    QByteArray m_converted;
    const char *m_data = nullptr;
    int m_size = 0;
    int m_pos = 0;

    QVector<Span> m_stack;
    bool m_pendingEnd = false;
    bool m_rootSeen = false;

    int m_nameBegin = 0;
    int m_nameLen = 0;
    int m_attrBegin = 0;
    int m_attrEnd = 0;
    qint64 m_elementOffset = 0;
    int m_textBegin = 0;
    int m_textEnd = 0;
    bool m_textRaw = false;

    QString m_error;
    qint64 m_errorOffset = 0;
    qint64 m_lineCacheOffset = 0;
    qint64 m_lineCacheLine = 1;
};
