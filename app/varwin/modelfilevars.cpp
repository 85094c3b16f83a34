#include "modelfilevars.h"

#include "symreader.h"

#include <limits>

namespace {

// Where the first "." or "->" of a variable name begins; -1 for a name without members.
int FirstSeparator(const QString &name)
{
    const int size = name.size();
    const QChar *text = name.constData();
    for (int i = 0; i < size; ++i) {
        if (text[i] == QLatin1Char('.'))
            return i;
        if (text[i] == QLatin1Char('-') && i + 1 < size && text[i + 1] == QLatin1Char('>'))
            return i;
    }
    return -1;
}

bool Fits32(quint64 value)
{
    return value <= std::numeric_limits<quint32>::max();
}

} // namespace

CModelFileVars::CModelFileVars(const VarInfoList &vars, const QMap<QString, QString> &descs, int columns)
    : m_vars(vars), m_descs(descs), m_columns(columns)
{
    FindTopLevel();
}

QString CModelFileVars::Desc(const QString &name) const
{
    const auto it = m_descs.constFind(name);
    return it == m_descs.cend() ? name : it.value();
}

QString CModelFileVars::Text(int record, int column) const
{
    if (column < 0 || column >= m_columns)
        return QString();
    switch (column) {
    case 0:
        return m_vars.LastPart(record);
    case 1:
        return Desc(m_vars.Name(record));
    default:
        break;
    }
    return FieldText(m_vars.at(record), column);
}

QStringList CModelFileVars::RecordTexts(int record) const
{
    const VarInfo info = m_vars.at(record);
    QStringList texts{info.name, Desc(info.name)};
    for (int column = 2; column < m_columns; ++column)
        texts << FieldText(info, column);
    return texts;
}

QString CModelFileVars::FieldText(const VarInfo &info, int column)
{
    switch (column) {
    case 2:
        return info.addr;
    case 3:
        return info.size;
    case 4:
        return info.type;
    case 5:
        return info.location;
    case 6:
        return info.isPtr ? QStringLiteral("true") : QStringLiteral("false");
    case 7:
        return QString::number(info.ptrOffset);
    case 8: {
        if (info.ptrOffsets.isEmpty())
            return info.isPtr ? QString::number(info.ptrOffset) : QString();
        QString chain;
        for (int i = 0; i < info.ptrOffsets.size(); ++i) {
            if (i > 0)
                chain += QLatin1Char(',');
            chain += QString::number(info.ptrOffsets.at(i));
        }
        return chain;
    }
    case 9:
        return QString::number(info.bitSize);
    case 10:
        return QString::number(info.bitOffset);
    default:
        return QString();
    }
}

bool CModelFileVars::IsValid(int record) const
{
    if (m_vars.Parent(record) < 0 && m_columns == kMapColumns) {
        // A symbol keeps its texts as the map wrote them.
        bool addrOk = false;
        bool sizeOk = false;
        Text(record, 2).trimmed().toUInt(&addrOk, 16);
        const quint32 size = Text(record, 3).trimmed().toUInt(&sizeOk, 10);
        return addrOk && sizeOk && (size > 0 || m_vars.Name(record).contains(SymReader::RecursionMarker()));
    }
    const quint64 size = m_vars.Size(record);
    if (!Fits32(m_vars.Address(record)) || !Fits32(size))
        return false;
    return size > 0 || m_vars.Name(record).contains(SymReader::RecursionMarker());
}

int CModelFileVars::FindTop(const QString &text) const
{
    if (text.isEmpty())
        return -1;
    return m_topByText.value(text, -1);
}

// Only the names of variables and of the elements of array variables (which stand beside their
// array) are built: every other record below a variable waits in the chain of the node of the
// nearest such record before it.
void CModelFileVars::FindTopLevel()
{
    const int count = m_vars.size();
    m_nextMember.fill(-1, count);
    m_topOf.fill(-1, count);
    QVector<int> lastMember;
    QVector<bool> named(count, false);
    int current = -1;   // the node of the last variable or element, -1 for none
    for (int i = 0; i < count; ++i) {
        const int parent = m_vars.Parent(i);
        int top = -1;
        if (parent >= 0 && !(named.at(parent) && m_vars.IsElement(i)))
            top = current;
        if (top < 0) {
            named[i] = true;
            const QString name = m_vars.Name(i);
            const int separator = FirstSeparator(name);
            current = -1;
            if (separator < 0) {
                const int found = FindTop(name);
                if (found >= 0) {
                    // A later variable of a name fills the first node of that name again.
                    m_topRecord[found] = i;
                    m_shared[found] = true;
                    m_topOf[i] = found;
                    current = found;
                    continue;
                }
                const int made = m_topRecord.size();
                m_topRecord.append(i);
                m_firstMember.append(-1);
                m_shared.append(false);
                lastMember.append(-1);
                m_topOf[i] = made;
                if (name.isEmpty())
                    continue;
                m_topByText.insert(name, made);
                current = made;
                continue;
            }
            top = FindTop(name.left(separator));
            if (top < 0) {
                top = m_topRecord.size();
                m_topRecord.append(-1);
                m_firstMember.append(-1);
                m_shared.append(false);
                lastMember.append(-1);
            }
            current = top;
        }
        if (m_firstMember.at(top) < 0)
            m_firstMember[top] = i;
        else
            m_nextMember[lastMember.at(top)] = i;
        lastMember[top] = i;
    }
}
