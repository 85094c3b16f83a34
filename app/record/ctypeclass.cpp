/*
 * Turns C type texts into display kinds and pointer target sizes by comparing text alone, except
 * for enumerations, which are looked up in g_enumHandle. CTypeShowType settles arrays, pointers
 * and enumerations, then hands the rest to ClassifyCType, a per-thread cache in front of
 * ClassifyTypeText. That one strips qualifiers, brings the specifiers into one spelling and tries
 * the keyword lists before the first letter. PointerTargetSize shares the stripping and spelling
 * steps but matches name endings.
 */
#include "ctypeclass.h"

#include "enumtable.h"

#include <QHash>
#include <QStringList>

namespace {

const char *const kUnsignedNames[] = {
    "unsigned", "l_bool", "_bool", "bool", "ull", "unsigned long long", "uint64_t", "uint64",
    "l_u64", "u64", "unsigned int", "uint32_t", "uint32", "l_u32", "u32", "unsigned short",
    "uint16_t", "uint16", "l_u16", "u16", "unsigned char", "uint8_t", "uint8", "l_u8", "u8"};

const char *const kSignedNames[] = {
    "signed", "ll", "long long", "int64_t", "int64", "l_s64", "s64", "int", "int32_t", "int32",
    "l_s32", "s32", "int16_t", "int16", "l_s16", "s16", "char", "int8_t", "int8", "l_s8", "s8"};

const char *const kRealNames[] = {"double", "float", "real"};

template <size_t N>
bool InList(const char *const (&list)[N], const QString &name)
{
    for (const char *entry : list) {
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString RemoveQualifiers(QString name)
{
    name.remove(QStringLiteral("const "));
    name.remove(QStringLiteral("volatile "));
    return name;
}

// A base type written as several C specifiers in any order ("short unsigned int",
// "long long unsigned int", "signed char", "long double") becomes one canonical spelling
// of the keyword lists. The target is a 32-bit MCU: long is 4 bytes. Any other text
// comes back unchanged.
QString CanonicalBaseType(const QString &name)
{
    // Works on a lower-case copy split at spaces; a word that is no specifier, such as "uint16_t",
    // returns the original text.
    const QStringList words = name.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return name;
    int unsignedCount = 0, signedCount = 0, shortCount = 0, longCount = 0, intCount = 0;
    int charCount = 0, doubleCount = 0, floatCount = 0;
    for (const QString &w : words) {
        if (w == QLatin1String("unsigned"))
            ++unsignedCount;
        else if (w == QLatin1String("signed"))
            ++signedCount;
        else if (w == QLatin1String("short"))
            ++shortCount;
        else if (w == QLatin1String("long"))
            ++longCount;
        else if (w == QLatin1String("int"))
            ++intCount;
        else if (w == QLatin1String("char"))
            ++charCount;
        else if (w == QLatin1String("double"))
            ++doubleCount;
        else if (w == QLatin1String("float"))
            ++floatCount;
        else
            return name;
    }
    // Repeats that C does not allow, such as three "long", leave the text as it was.
    if (unsignedCount + signedCount > 1 || shortCount > 1 || longCount > 2 || intCount > 1
        || charCount > 1 || doubleCount > 1 || floatCount > 1)
        return name;
    const bool isUnsigned = unsignedCount > 0;
    if (floatCount)
        return QStringLiteral("float");
    // Tested before long, so "long double" becomes "double".
    if (doubleCount)
        return QStringLiteral("double");
    if (charCount)
        return isUnsigned ? QStringLiteral("unsigned char") : QStringLiteral("char");
    if (shortCount)
        return isUnsigned ? QStringLiteral("unsigned short") : QStringLiteral("short");
    if (longCount == 2)
        return isUnsigned ? QStringLiteral("unsigned long long") : QStringLiteral("long long");
    // Reached by int, a single long and a bare sign: "long unsigned int" gives "unsigned int",
    // "signed" gives "int".
    return isUnsigned ? QStringLiteral("unsigned int") : QStringLiteral("int");
}

QString ClassifyTypeText(const QString &typeName)
{
    const QString name = CanonicalBaseType(RemoveQualifiers(typeName).trimmed());
    if (InList(kUnsignedNames, name))
        return QStringLiteral("Unsigned");
    if (InList(kSignedNames, name))
        return QStringLiteral("Signed");
    if (InList(kRealNames, name))
        return QStringLiteral("Real");
    if (name.isEmpty())
        return QString();
    // Falls back on the first letter, lower case only: "short" is in no list and becomes Signed
    // through 's'.
    switch (name.at(0).unicode()) {
    case 'u':
    case 'w':
        return QStringLiteral("Unsigned");
    case 'i':
    case 's':
    case 'n':
        return QStringLiteral("Signed");
    case 'r':
    case 'f':
    case 'd':
        return QStringLiteral("Real");
    default:
        return QString();
    }
}

// A firmware has a few dozen type texts and tens of thousands of variables of them: each text is
// classified once per thread.
constexpr int kMaxClassified = 4096;

} // namespace

QString ClassifyCType(const QString &typeName)
{
    // Keyed on the raw text. The kind depends on that text alone, so entries never go stale; the
    // enumeration test stays outside because its table can change.
    thread_local QHash<QString, QString> classified;
    const auto found = classified.constFind(typeName);
    // An empty kind is a valid cached answer, so the iterator decides, not the value.
    if (found != classified.cend())
        return found.value();
    // Starting over at the limit bounds the cache and costs only repeated classification.
    if (classified.size() >= kMaxClassified)
        classified.clear();
    const QString kind = ClassifyTypeText(typeName);
    classified.insert(typeName, kind);
    return kind;
}

QString CTypeShowType(const QString &typeName)
{
    // Searched as UTF-16 text: a Latin-1 needle is converted at every search.
    const QStringView type(typeName);
    // Comes before the pointer test, so a pointer to an array gives "" as well.
    if (type.contains(QStringView(u"array")))
        return QString();
    if (type.contains(QStringView(u"pointer to "))) {
        QString target = typeName;
        // Removes every level at once: "pointer to pointer to int" shows as "int" does, Signed.
        target.remove(QStringLiteral("pointer to "));
        return CTypeShowType(target);
    }
    // Must precede the first-letter rule, which would call an enumeration named "state" Signed.
    if (IsEnumType(typeName))
        return QStringLiteral("Enum");
    return ClassifyCType(typeName);
}

QString CTypeShowType(const QString &typeName, int length)
{
    Q_UNUSED(length)
    return CTypeShowType(typeName);
}

bool IsBoolCType(const QString &typeName)
{
    // Compared exactly after stripping: "l_bool" is Unsigned for ClassifyCType but no boolean
    // here.
    const QString name = RemoveQualifiers(typeName).trimmed();
    return name == QLatin1String("bool") || name == QLatin1String("_Bool");
}

int PointerTargetSize(const QString &typeName)
{
    if (!typeName.contains(QLatin1String("pointer to ")))
        return 0;
    QString name = typeName;
    name.remove(QStringLiteral("pointer to "));
    name = CanonicalBaseType(RemoveQualifiers(name).trimmed()).toLower();

    struct SizeRule
    {
        int size;
        const char *endings[6];
    };
    // Smaller sizes are tried first and the first matching ending wins: "pointer to const
    // uint16_t" is reduced to "uint16_t", ends in "16_t" and gives 2.
    static const SizeRule kRules[] = {
        {1, {"char", "bool", "8", "8_t", nullptr}},
        {2, {"short", "16", "16_t", nullptr}},
        {4, {"int", "signed", "32", "32_t", "real", "float"}},
        {8, {"ll", "long long", "64", "64_t", "double", nullptr}},
    };
    for (const SizeRule &rule : kRules) {
        // Unused slots are null, hence the test on the ending.
        for (const char *ending : rule.endings) {
            if (ending && name.endsWith(QLatin1String(ending)))
                return rule.size;
        }
    }
    return 0;
}
