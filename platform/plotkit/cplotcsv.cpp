/*
 * Turns curves into CSV text and back. Writing merges the key-sorted columns into rows by walking
 * one cursor per curve and hands the text to the device in large chunks. Reading loads a
 * size-limited file, takes the curve names from the header, then scans the remaining text in
 * place, line by line and cell by cell, appending each point to its curve. The number helpers use
 * to_chars and from_chars, so the locale plays no part in either direction. Reading stops at the
 * first problem and returns no curves.
 */
#include "cplotcsv.h"

#include "boundedfilereader.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ParseText skips exactly three bytes when the text starts with this, so the two must change
// together.
constexpr char kBom[] = "\xEF\xBB\xBF";
// Checked only after a complete row, so a chunk can run past this; Write reserves some extra room
// for that.
constexpr int kFlushBytes = 1 << 20;

void AppendNumber(QByteArray &line, double value)
{
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion can't run out of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    line.append(buffer, int(result.ptr - buffer));
}

// Writes all digits of the whole number. Reading the cell back gives the nearest double, since the
// imported curves hold doubles only.
void AppendWhole(QByteArray &line, const CPlotExactWhole &whole)
{
    char buffer[24];
    const auto result = whole.isSigned ? std::to_chars(buffer, buffer + sizeof(buffer), qint64(whole.bits))
                                       : std::to_chars(buffer, buffer + sizeof(buffer), whole.bits);
    line.append(buffer, int(result.ptr - buffer));
}

// Quotes a name only when it needs it: a,"b" becomes "a,""b""". Testing single bytes is enough, as
// UTF-8 never uses ASCII bytes inside a longer character.
void AppendName(QByteArray &line, const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\n')
        && !utf8.contains('\r')) {
        line.append(utf8);
        return;
    }
    line.append('"');
    for (const char c : utf8) {
        if (c == '"')
            line.append('"');
        line.append(c);
    }
    line.append('"');
}

// One whole cell as a double; from_chars takes no blanks and no leading '+', as the writer
// never writes them.
bool ParseNumber(const char *begin, const char *end, double &value)
{
    // Only an empty X gets here from ParseText; it takes an empty value cell as no point before
    // calling.
    if (begin == end)
        return false;
    const auto result = std::from_chars(begin, end, value);
    // The whole cell must be used up: "1.5x" stops at the x and fails, as does "1e999", which is
    // out of range. "nan" and "inf" do parse, so X needs its own finite check.
    return result.ec == std::errc() && result.ptr == end;
}

// Splits the header line into its fields, RFC 4180 quoting allowed.
bool SplitHeader(const char *begin, const char *end, QStringList &fields)
{
    QByteArray field;
    const char *p = begin;
    // One field per pass. A comma at the very end yields one more, empty field, which ParseText
    // then refuses as an empty curve name.
    for (;;) {
        field.clear();
        if (p < end && *p == '"') {
            ++p;
            for (;;) {
                if (p >= end)
                    return false;
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        field.append('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field.append(*p++);
            }
            if (p < end && *p != ',')
                return false;
        } else {
            const char *start = p;
            while (p < end && *p != ',') {
                if (*p == '"')
                    return false;
                ++p;
            }
            field = QByteArray(start, int(p - start));
        }
        fields.append(QString::fromUtf8(field));
        if (p >= end)
            return true;
        ++p; // the comma
    }
}

// The end of the line that starts at p (the position of its '\n' or the end of the text), and
// the end of its content without a trailing '\r'.
const char *LineEnd(const char *p, const char *end, const char *&contentEnd)
{
    const char *newline = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
    const char *lineEnd = newline ? newline : end;
    // Comparing with p first keeps an empty line from looking at the byte before its start.
    contentEnd = (lineEnd > p && lineEnd[-1] == '\r') ? lineEnd - 1 : lineEnd;
    return lineEnd;
}

// The header ends at the first line break outside quotes.
const char *HeaderEnd(const char *p, const char *end, const char *&contentEnd)
{
    // A doubled quote flips this twice and so changes nothing. With a quote left open the header
    // runs to the end of the text, and SplitHeader refuses it.
    bool quoted = false;
    const char *q = p;
    for (; q < end; ++q) {
        if (*q == '"')
            quoted = !quoted;
        else if (*q == '\n' && !quoted)
            break;
    }
    contentEnd = (q > p && q[-1] == '\r') ? q - 1 : q;
    return q;
}

} // namespace

bool CPlotCsv::Write(QIODevice &out, const QList<Column> &columns, QString &error)
{
    QByteArray chunk;
    chunk.reserve(kFlushBytes + 4096);
    auto flush = [&]() {
        if (chunk.isEmpty())
            return true;
        // A partial write counts as a failure too; chunks written earlier stay in the device.
        if (out.write(chunk) != chunk.size()) {
            error = tr("写入文件失败: %1").arg(out.errorString());
            return false;
        }
        chunk.clear();
        return true;
    };

    chunk.append(kBom);
    chunk.append('X');
    for (const Column &column : columns) {
        chunk.append(',');
        AppendName(chunk, column.name);
    }
    chunk.append("\r\n");

    const int count = columns.size();
    QVector<QCPGraphDataContainer::const_iterator> at(count), stop(count);
    // A column without data gets equal cursors, so it counts as finished and leaves its cells
    // empty.
    for (int c = 0; c < count; ++c) {
        at[c] = columns.at(c).data ? columns.at(c).data->constBegin()
                                   : QCPGraphDataContainer::const_iterator();
        stop[c] = columns.at(c).data ? columns.at(c).data->constEnd() : at[c];
    }

    // Each pass writes one row at the smallest key any cursor stands on. Curves with keys 1, 2 and
    // 2, 3 give rows 1, 2 and 3, with both cells filled only at 2.
    for (;;) {
        double key = std::numeric_limits<double>::infinity();
        bool any = false;
        for (int c = 0; c < count; ++c) {
            // A NaN key equals nothing, not even itself, so its cursor would never advance and the
            // loop would not end.
            while (at[c] != stop[c] && !std::isfinite(at[c]->key))
                ++at[c];
            if (at[c] != stop[c] && (!any || at[c]->key < key)) {
                key = at[c]->key;
                any = true;
            }
        }
        if (!any)
            break;
        AppendNumber(chunk, key);
        for (int c = 0; c < count; ++c) {
            chunk.append(',');
            // Exact comparison is right here, because key was copied from one of these points.
            if (at[c] != stop[c] && at[c]->key == key) {
                const QMap<double, CPlotExactWhole> *exact = columns.at(c).exact;
                const auto whole = exact && !exact->isEmpty() ? exact->constFind(key)
                                                               : QMap<double, CPlotExactWhole>::const_iterator();
                if (exact && !exact->isEmpty() && whole != exact->cend())
                    AppendWhole(chunk, whole.value());
                else
                    AppendNumber(chunk, at[c]->value);
                // One step per row: a curve with two points at the same key gets two rows with
                // that X, which ParseText accepts.
                ++at[c];
            }
        }
        chunk.append("\r\n");
        if (chunk.size() >= kFlushBytes && !flush())
            return false;
    }
    return flush();
}

bool CPlotCsv::ReadFile(const QString &path, QList<CPlotData> &curves, QString &error)
{
    QByteArray text;
    if (!CBoundedFileReader::ReadFile(path, kMaxFileBytes, text, &error))
        return false;
    return Parse(text, curves, error);
}

bool CPlotCsv::Parse(const QByteArray &text, QList<CPlotData> &curves, QString &error)
{
    // Cleared before and after a failure, so the caller never sees old or half-read curves.
    curves.clear();
    const bool ok = ParseText(text, curves, error);
    if (!ok)
        curves.clear();
    return ok;
}

bool CPlotCsv::ParseText(const QByteArray &text, QList<CPlotData> &curves, QString &error)
{
    const char *p = text.constData();
    const char *const end = p + text.size();
    if (text.startsWith(kBom))
        p += 3;

    const char *contentEnd = nullptr;
    const char *lineEnd = HeaderEnd(p, end, contentEnd);
    QStringList header;
    // SplitHeader yields at least one field when it succeeds, so first() is valid here.
    if (p == contentEnd || !SplitHeader(p, contentEnd, header) || header.first() != QLatin1String("X")
        || header.size() < 2) {
        error = tr("第1行: 不是曲线数据文件的表头(应为 X,曲线名,...)");
        return false;
    }
    const int count = header.size() - 1;
    if (count > kMaxCurves) {
        error = tr("第1行: 曲线过多(%1条), 最多可导入%2条").arg(count).arg(kMaxCurves);
        return false;
    }
    QSet<QString> seen;
    for (int c = 1; c <= count; ++c) {
        const QString &name = header.at(c);
        if (name.isEmpty()) {
            error = tr("第1行第%1列: 曲线名为空").arg(c + 1);
            return false;
        }
        if (seen.contains(name)) {
            error = tr("第1行第%1列: 曲线名重复: %2").arg(c + 1).arg(name);
            return false;
        }
        seen.insert(name);
        // Curves are added in header order, so the cell in column c belongs to curves[c - 1].
        CPlotData curve;
        curve.name = name;
        curves.append(curve);
    }

    qint64 points = 0;
    qint64 lineNo = 1;
    double previousKey = -std::numeric_limits<double>::infinity();
    p = lineEnd < end ? lineEnd + 1 : end;
    while (p < end) {
        ++lineNo;
        lineEnd = LineEnd(p, end, contentEnd);
        // Blank lines are skipped but still counted in lineNo.
        if (p != contentEnd) {
            const char *cell = p;
            int column = 0;
            double key = 0.0;
            while (true) {
                // After a trailing comma the search length is zero and nothing is found, which
                // gives one last empty cell: "1,2," has three.
                const char *cellEnd = static_cast<const char *>(
                    memchr(cell, ',', size_t(contentEnd - cell)));
                if (!cellEnd)
                    cellEnd = contentEnd;
                // Must come before curves[column - 1] is used. With two curves, columns 0 to 2
                // pass and column 3 is refused.
                if (column > count) {
                    error = tr("第%1行: 列数多于表头的%2列").arg(lineNo).arg(count + 1);
                    return false;
                }
                if (column == 0) {
                    if (!ParseNumber(cell, cellEnd, key) || !std::isfinite(key)) {
                        error = tr("第%1行第1列: X不是有限的数字").arg(lineNo);
                        return false;
                    }
                    // Equal keys pass, so repeated X values survive.
                    if (key < previousKey) {
                        error = tr("第%1行: X小于上一行的X, 数据须按X升序排列").arg(lineNo);
                        return false;
                    }
                    previousKey = key;
                } else if (cell != cellEnd) {
                    double value = 0.0;
                    if (!ParseNumber(cell, cellEnd, value)) {
                        error = tr("第%1行第%2列: 不是数字").arg(lineNo).arg(column + 1);
                        return false;
                    }
                    // Counts filled cells over all curves together, not rows, and stops before the
                    // point beyond the limit is stored.
                    if (++points > kMaxPoints) {
                        error = tr("数据点过多, 最多可导入%1个").arg(kMaxPoints);
                        return false;
                    }
                    CPlotData &curve = curves[column - 1];
                    curve.keys.append(key);
                    curve.values.append(value);
                }
                ++column;
                if (cellEnd == contentEnd)
                    break;
                cell = cellEnd + 1;
            }
            // Only rows with too few cells can fail here; longer ones were refused inside the
            // loop.
            if (column != count + 1) {
                error = tr("第%1行: 列数(%2)与表头的%3列不符").arg(lineNo).arg(column).arg(count + 1);
                return false;
            }
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
    return true;
}
