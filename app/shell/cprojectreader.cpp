#include "cprojectreader.h"

#include "appsetdlg.h"
#include "cplotkit.h"
#include "cprojectfile.h"
#include "cprojectparser.h"
#include "cprojectscanner.h"
#include "cprojectwriter.h"
#include "crossingtype.h"
#include "dynrttconfig.h"
#include "dynrttpage.h"
#include "formtype.h"
#include "periphview.h"
#include "sliderlimits.h"

#include <QHash>
#include <QSet>
#include <QVersionNumber>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The range a number read from a project may take, and the value it takes when the file holds
// no number there or one outside the range.
struct Bound
{
    double min;
    double max;
    double def;
};

// Every number a project holds, with the range its use allows. A value outside it would stop
// a timer, divide by zero, send a meaningless code to the target or draw nothing.
namespace Bounds {
constexpr double kIntMax = double(std::numeric_limits<int>::max());
constexpr double kUIntMax = double(std::numeric_limits<quint32>::max());
constexpr double kDoubleMax = std::numeric_limits<double>::max();
constexpr Bound kLinkType{0, 5, 0};
constexpr Bound kRttFreq{1, kUIntMax, 16000};         // samples are divided by it
constexpr Bound kSampleInterval{1, kIntMax, 1};       // a timer of 0 ms never reads
constexpr Bound kUiInterval{double(AppsetDlg::MIN_UI_INTERVAL), kIntMax, 20};
constexpr Bound kMaxPoint{1, kIntMax, 20};
constexpr Bound kPort{1, 65535, 0};
constexpr Bound kBaud{1, kIntMax, 9600};              // the serial layer takes an int
constexpr Bound kRttAddr{0, kUIntMax, 0x20000000};
constexpr Bound kXCount{0, 100000000, 1000};          // as the plot settings dialog takes it
constexpr Bound kXTag{0, 1, 0};
constexpr Bound kAxisMin{-kDoubleMax, kDoubleMax, -500};
constexpr Bound kAxisMax{-kDoubleMax, kDoubleMax, 500};
constexpr Bound kSubCols{1, CPlotKit::kMaxSubCols, 1};
constexpr Bound kLineStyle{0, GraphParam::kLineStyleCount - 1, 1};
constexpr Bound kScatterStyle{0, GraphParam::kScatterStyleCount - 1, 1};
constexpr Bound kScrollType{0, 2, 0};
constexpr Bound kTrigType{0, 2, 0};
constexpr Bound kFilterType{0, 1, 1};
constexpr Bound kRefType{0, 4, 0};
constexpr Bound kFinite{-kDoubleMax, kDoubleMax, 0};
constexpr Bound kSubPlot{0, CPlotKit::kMaxSubs - 1, 0};
constexpr Bound kYAxisSide{0, 1, 0};
constexpr Bound kInterval{1, kIntMax, 100};           // a row's or a capture's read period
constexpr Bound kTriggerCount{0, kIntMax, 500};
constexpr Bound kTimeBase{0, kIntMax, 0};
constexpr Bound kPostNum{0, kIntMax, 20};
// The recorder's threshold goes to the target as a single-precision number.
constexpr Bound kRecorderThreshold{-double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max()), 0};
constexpr Bound kRecorderChannel{0, 4, 0};            // the recorder block's five buffers
constexpr Bound kDynDivider{0, DynRttConfig::MAX_SAMPLE_DIV, 0}; // 0 and 1: as the window has it
constexpr Bound kChip{0, CHIP_COUNT - 1, 0};
constexpr Bound kSlider{-kDoubleMax, kDoubleMax, 0};
} // namespace Bounds

QString RangeText(const Bound &bound)
{
    return QStringLiteral("%1..%2").arg(bound.min, 0, 'g', 10).arg(bound.max, 0, 'g', 10);
}

// Attribute access for one element, with the place named in the warnings.
class Attrs
{
public:
    Attrs(const ProjectElement &node, const QString &where, QStringList *warnings)
        : m_node(node), m_where(where), m_warnings(warnings)
    {
    }

    bool Has(const QString &name) const { return m_node.HasAttribute(name); }
    QString Text(const QString &name) const { return m_node.Attribute(name); }
    // The attribute's text, looked up once; null when the element has none.
    const QString *Find(const QString &name) const { return m_node.Find(name); }

    // An integer in base 10 within the bound; missing gives missing, as the format allows.
    qlonglong Int(const QString &name, const Bound &bound, qlonglong missing) const
    {
        const QString *text = Find(name);
        if (!text)
            return missing;
        bool ok = false;
        const qlonglong value = text->trimmed().toLongLong(&ok, 10);
        if (ok && value >= bound.min && value <= bound.max)
            return value;
        Warn(name, bound);
        return qlonglong(bound.def);
    }
    int Int(const QString &name, const Bound &bound) const { return int(Int(name, bound, qlonglong(bound.def))); }

    // A finite number within the bound.
    double Double(const QString &name, const Bound &bound, double missing) const
    {
        const QString *text = Find(name);
        if (!text)
            return missing;
        bool ok = false;
        const double value = text->trimmed().toDouble(&ok);
        if (ok && std::isfinite(value) && value >= bound.min && value <= bound.max)
            return value;
        Warn(name, bound);
        return bound.def;
    }

    // A number kept as text (a port, a baud rate, an address, a row's interval): empty stays
    // empty where the text may be empty; any other text must be a number within the bound.
    QString NumberText(const QString &name, const Bound &bound, const QString &def, bool emptyAllowed,
                       int base = 10) const
    {
        const QString text = Text(name);
        if (text.isEmpty() && emptyAllowed)
            return text;
        bool ok = false;
        const qulonglong value = text.trimmed().toULongLong(&ok, base);
        if (ok && double(value) >= bound.min && double(value) <= bound.max)
            return text;
        Warn(name, bound, def.isEmpty() ? QStringLiteral("\"\"") : def);
        return def;
    }

    // An address, hexadecimal with or without "0x".
    quint32 Hex(const QString &name) const
    {
        const QString *found = Find(name);
        if (!found)
            return 0;
        QString text = found->trimmed();
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            text.remove(0, 2);
        bool ok = false;
        const quint32 value = text.toUInt(&ok, 16);
        if (!ok)
            Warn(name, Bound{0, Bounds::kUIntMax, 0});
        return ok ? value : 0;
    }

    quint32 UInt(const QString &name) const
    {
        const QString *text = Find(name);
        if (!text)
            return 0;
        bool ok = false;
        const quint32 value = text->trimmed().toUInt(&ok, 10);
        if (!ok)
            Warn(name, Bound{0, Bounds::kUIntMax, 0});
        return ok ? value : 0;
    }

    // Non-zero is true; a text that is no number is false.
    bool Bool(const QString &name, bool missing = false) const
    {
        const QString *text = Find(name);
        if (!text)
            return missing;
        bool ok = false;
        const qlonglong value = text->trimmed().toLongLong(&ok, 10);
        if (!ok)
            Warn(name, Bound{0, 1, 0});
        return ok && value != 0;
    }

    void Warn(const QString &name, const Bound &bound, const QString &taken = QString()) const
    {
        Note(QStringLiteral("attribute %1 \"%2\" is not a number in %3; %4 taken")
                 .arg(name, Text(name).left(40), RangeText(bound),
                      taken.isEmpty() ? QString::number(bound.def, 'g', 10) : taken));
    }
    void Note(const QString &text) const
    {
        if (m_warnings)
            m_warnings->append(QStringLiteral("%1: %2").arg(m_where, text));
    }

private:
    const ProjectElement &m_node;
    QString m_where;
    QStringList *m_warnings;
};

// The names a window's form element and its rows carry in a file of this program: those the
// writer writes, learnt once from a form of each kind with a row of each sort.
struct KnownNames
{
    QSet<QString> attributes;
    QHash<QString, QSet<QString>> rows; // by the row's tag
};

const QHash<int, KnownNames> &Known()
{
    static const QHash<int, KnownNames> known = [] {
        ProjectData project;
        for (int type = 0; IsValidFormType(type); ++type) {
            ProjectForm form;
            form.type = type;
            form.customVars << VarItemInfo();
            form.descriptions << qMakePair(QStringLiteral("a"), QStringLiteral("b"));
            form.rows << RttVarRow();
            form.curves << CurveInfo();
            form.params << ParamRowInfo();
            form.trigger.conds << TriggerCondition();
            form.trigger.vars << TriggerSampleVar();
            form.recorder.conds << TriggerCondition();
            form.recorder.channels << RecorderChannel();
            ProjectDynPage page;
            page.entries << ProjectDynSlot{QStringLiteral("a"), true, 1};
            form.dynPages << page;
            form.dynDivider = 2;
            project.forms << form;
        }
        ProjectElement root;
        CProjectParser::Parse(CProjectWriter::Write(project), root, nullptr);
        QHash<int, KnownNames> names;
        const auto collect = [](const ProjectElement &element, QSet<QString> &into) {
            for (const auto &attribute : element.attributes)
                into.insert(attribute.first);
        };
        for (const ProjectElement &section : root.children) {
            if (section.tag != QLatin1String("forms"))
                continue;
            for (const ProjectElement &form : section.children) {
                KnownNames &known = names[form.Attribute(QStringLiteral("type")).toInt()];
                collect(form, known.attributes);
                for (const ProjectElement &row : form.children) {
                    collect(row, known.rows[row.tag]);
                    for (const ProjectElement &inner : row.children)
                        collect(inner, known.rows[inner.tag]);
                }
            }
        }
        return names;
    }();
    return known;
}

// Windows that take every child element of their form as a row, whatever its tag.
bool ReadsEveryChild(int type)
{
    return type == FORM_CUSTOM_VARS || type == FORM_CODE_VARS || type == FORM_MOTOR || type == FORM_PARAMETER;
}

// The attribute that tells rows of one tag apart.
QString RowKey(const ProjectElement &row)
{
    return row.Attribute(row.tag == QLatin1String("dynrtttab") ? QStringLiteral("title") : QStringLiteral("name"));
}

// Whether two elements have the same tag and attribute names in the same order, told by the
// texts being the very same: the scanner gives every element one shared copy of each name.
bool SameNames(const ProjectElement &a, const ProjectElement &b)
{
    if (a.tag.constData() != b.tag.constData() || a.attributes.size() != b.attributes.size())
        return false;
    for (int i = 0; i < a.attributes.size(); ++i) {
        if (a.attributes.at(i).first.constData() != b.attributes.at(i).first.constData())
            return false;
    }
    return true;
}

ProjectAttributes UnknownAttributes(const ProjectElement &element, const QSet<QString> &known)
{
    ProjectAttributes unknown;
    for (const auto &attribute : element.attributes) {
        if (!known.contains(attribute.first))
            unknown.append(attribute);
    }
    return unknown;
}

ProjectKept Keep(const ProjectElement &element, const QByteArray &text)
{
    ProjectKept kept;
    kept.text = element.SourceIn(text);
    if (kept.text.isEmpty())
        kept.element = std::make_shared<const ProjectElement>(element);
    return kept;
}

class Reader
{
public:
    Reader(const QByteArray &text, ProjectData &out, QStringList *warnings)
        : m_text(text), m_out(out), m_warnings(warnings)
    {
    }

    bool Interpret(const ProjectElement &root, QString *error);
    // Interpret step by step, as a scan hands the elements over: the root's start tag, then
    // each section (a "forms" section's windows before the section itself, each with its place
    // among them).
    bool Begin(const ProjectElement &root, QString *error);
    bool ReadSection(const ProjectElement &section, QString *error);
    bool CheckFormCount(const ProjectElement &section, QString *error) const;
    bool ReadForm(const ProjectElement &node, int index, QString *error);

private:
    void ReadParams(const ProjectElement &section);
    void ReadLayouts(const ProjectElement &section);
    bool ReadTabs(const ProjectElement &section, QString *error);
    bool ReadForms(const ProjectElement &section, QString *error);
    void ReadGraph(const Attrs &a, GraphParam &graph) const;
    void ReadRttData(const ProjectElement &node, ProjectForm &form, const QString &where);
    void ReadParamRows(const ProjectElement &node, ProjectForm &form, const QString &where);
    void KeepExtras(const ProjectElement &node, ProjectForm &form, const QString &where);
    void Warn(const QString &text)
    {
        if (m_warnings)
            m_warnings->append(text);
    }

    const QByteArray &m_text;
    ProjectData &m_out;
    QStringList *m_warnings;
};

bool Reader::Interpret(const ProjectElement &root, QString *error)
{
    if (!Begin(root, error))
        return false;
    for (const ProjectElement &section : root.children) {
        if (!ReadSection(section, error))
            return false;
    }
    return true;
}

bool Reader::Begin(const ProjectElement &root, QString *error)
{
    // Another XML document is no project, even where it holds sections of the same names.
    if (root.tag != QLatin1String("orvane")) {
        *error = QObject::tr("不是工程文件: 根元素为 \"%1\", 应为 \"orvane\"").arg(root.tag.left(80));
        return false;
    }
    m_out.appVersion = root.Attribute(QStringLiteral("appVersion"));
    return true;
}

bool Reader::ReadSection(const ProjectElement &section, QString *error)
{
    if (section.tag == QLatin1String("params")) {
        ReadParams(section);
    } else if (section.tag == QLatin1String("layouts")) {
        ReadLayouts(section);
    } else if (section.tag == QLatin1String("tabs")) {
        return ReadTabs(section, error);
    } else if (section.tag == QLatin1String("forms")) {
        return ReadForms(section, error);
    } else if (!section.tag.isEmpty()) {
        Warn(QStringLiteral("section \"%1\" is not read; kept as it is").arg(section.tag.left(40)));
        m_out.keptSections.append(Keep(section, m_text));
    }
    return true;
}

unsigned ReadRttInterval(const Attrs &a, const QString &name);

void Reader::ReadParams(const ProjectElement &section)
{
    GlobalParams &p = m_out.params;
    const GlobalParams defaults;
    for (const ProjectElement &child : section.children) {
        if (child.tag.isEmpty())
            continue;
        const QString name = child.Attribute(QStringLiteral("name"));
        const Attrs a(child, QStringLiteral("params %1").arg(name.left(40)), m_warnings);
        const QString value = QStringLiteral("value");
        if (name == QLatin1String("linkType"))
            p.linkType = a.Int(value, Bounds::kLinkType);
        else if (name == QLatin1String("jClock"))
            p.jClock = a.UInt(value);
        else if (name == QLatin1String("uClock"))
            p.uClock = a.UInt(value);
        else if (name == QLatin1String("commPort"))
            p.commPort = a.Text(value);
        else if (name == QLatin1String("commBaud"))
            p.commBaud = a.NumberText(value, Bounds::kBaud, defaults.commBaud, false);
        else if (name == QLatin1String("bleName"))
            p.bleName = a.Text(value);
        else if (name == QLatin1String("localIP"))
            p.localIP = a.Text(value);
        else if (name == QLatin1String("localPort"))
            p.localPort = a.NumberText(value, Bounds::kPort, defaults.localPort, true);
        else if (name == QLatin1String("remoteIP"))
            p.remoteIP = a.Text(value);
        else if (name == QLatin1String("remotePort"))
            p.remotePort = a.NumberText(value, Bounds::kPort, defaults.remotePort, true);
        else if (name == QLatin1String("rttAddr"))
            p.rttAddr = a.NumberText(value, Bounds::kRttAddr, defaults.rttAddr, false, 16);
        else if (name == QLatin1String("rttFreq"))
            p.rttFreq = quint32(a.Int(value, Bounds::kRttFreq, qlonglong(defaults.rttFreq)));
        else if (name == QLatin1String("rttInterval"))
            p.rttInterval = ReadRttInterval(a, value);
        else if (name == QLatin1String("sampleInterval"))
            p.sampleInterval = a.Int(value, Bounds::kSampleInterval);
        else if (name == QLatin1String("uiInterval"))
            p.uiInterval = a.Int(value, Bounds::kUiInterval);
        else if (name == QLatin1String("maxPoint"))
            p.maxPoint = a.Int(value, Bounds::kMaxPoint);
        else if (name == QLatin1String("checkAxf"))
            p.checkAxf = a.Bool(value);
    }
}

void Reader::ReadLayouts(const ProjectElement &section)
{
    for (const ProjectElement &child : section.children) {
        const QString name = child.Attribute(QStringLiteral("name"));
        const QByteArray value = child.Attribute(QStringLiteral("value")).toLatin1();
        if (name == QLatin1String("geometry"))
            m_out.geometry = QByteArray::fromBase64(value);
        else if (name == QLatin1String("state"))
            m_out.state = QByteArray::fromBase64(value);
    }
}

bool Reader::ReadTabs(const ProjectElement &section, QString *error)
{
    int count = 0;
    for (const ProjectElement &child : section.children)
        count += child.tag.isEmpty() ? 0 : 1;
    if (count > CProjectReader::MAX_PAGES) {
        *error = QObject::tr("工程文件的标签页超过 %1 个").arg(CProjectReader::MAX_PAGES);
        return false;
    }
    const Attrs tabs(section, QStringLiteral("tabs"), m_warnings);
    m_out.hasTabs = true;
    m_out.tabs.curPage = int(tabs.Int(QStringLiteral("curPage"), Bound{0, CProjectReader::MAX_PAGES - 1, 0}, 0));
    m_out.tabs.pages.clear();
    for (const ProjectElement &child : section.children) {
        if (child.tag.isEmpty())
            continue;
        const Attrs a(child, QStringLiteral("tab %1").arg(m_out.tabs.pages.size()), m_warnings);
        TabPageInfo page;
        page.title = a.Text(QStringLiteral("title"));
        page.geometry = a.Text(QStringLiteral("geometry"));
        page.state = a.Text(QStringLiteral("state"));
        page.checked = a.Bool(QStringLiteral("checked"), true);
        m_out.tabs.pages.append(page);
    }
    if (m_out.tabs.curPage >= m_out.tabs.pages.size() && !m_out.tabs.pages.isEmpty()) {
        Warn(QStringLiteral("tabs: curPage %1 names no page").arg(m_out.tabs.curPage));
        m_out.tabs.curPage = 0;
    }
    return true;
}

bool Reader::CheckFormCount(const ProjectElement &section, QString *error) const
{
    int count = 0;
    for (const ProjectElement &child : section.children)
        count += child.tag.isEmpty() ? 0 : 1;
    if (count > CProjectReader::MAX_FORMS) {
        *error = QObject::tr("工程文件的窗口超过 %1 个").arg(CProjectReader::MAX_FORMS);
        return false;
    }
    return true;
}

bool Reader::ReadForms(const ProjectElement &section, QString *error)
{
    if (!CheckFormCount(section, error))
        return false;
    int index = 0;
    for (const ProjectElement &child : section.children) {
        if (child.tag.isEmpty())
            continue;
        if (!ReadForm(child, index++, error))
            return false;
    }
    return true;
}

void Reader::ReadGraph(const Attrs &a, GraphParam &g) const
{
    g.xCount = a.Double(QStringLiteral("xCount"), Bounds::kXCount, g.xCount);
    g.xTag = int(a.Int(QStringLiteral("xTag"), Bounds::kXTag, g.xTag));
    g.min = a.Double(QStringLiteral("min"), Bounds::kAxisMin, g.min);
    g.max = a.Double(QStringLiteral("max"), Bounds::kAxisMax, g.max);
    if (!(g.min < g.max)) {
        a.Note(QStringLiteral("attributes min \"%1\" and max \"%2\" give no range; %3 and %4 taken")
                   .arg(a.Text(QStringLiteral("min")).left(40), a.Text(QStringLiteral("max")).left(40))
                   .arg(Bounds::kAxisMin.def)
                   .arg(Bounds::kAxisMax.def));
        g.min = Bounds::kAxisMin.def;
        g.max = Bounds::kAxisMax.def;
    }
    g.autoRange = a.Bool(QStringLiteral("autoRange"), g.autoRange);
    g.subMode = a.Bool(QStringLiteral("subMode"), g.subMode);
    g.subCols = int(a.Int(QStringLiteral("subCols"), Bounds::kSubCols, g.subCols));
    g.lineStyle = int(a.Int(QStringLiteral("lineStyle"), Bounds::kLineStyle, g.lineStyle));
    g.scatterStyle = int(a.Int(QStringLiteral("scatterStyle"), Bounds::kScatterStyle, g.scatterStyle));
}

void ReadScroll(const Attrs &a, XScrollParam &s)
{
    s.scrollType = int(a.Int(QStringLiteral("scrollType"), Bounds::kScrollType, s.scrollType));
    if (a.Has(QStringLiteral("trigName")))
        s.trigName = a.Text(QStringLiteral("trigName"));
    s.trigType = enumTrigType(a.Int(QStringLiteral("trigType"), Bounds::kTrigType, s.trigType));
    s.trigValue = a.Double(QStringLiteral("trigValue"), Bounds::kFinite, s.trigValue);
}

void ReadFilter(const Attrs &a, XFilterParam &f)
{
    f.filterType = int(a.Int(QStringLiteral("filterType"), Bounds::kFilterType, f.filterType));
    if (a.Has(QStringLiteral("refName")))
        f.refName = a.Text(QStringLiteral("refName"));
    f.refType = enumRefType(a.Int(QStringLiteral("refType"), Bounds::kRefType, f.refType));
    f.refValue = a.Double(QStringLiteral("refValue"), Bounds::kFinite, f.refValue);
}

// A trigger or recorder condition; the operator's text in either language. Only the recorder's
// carries an address (hexadecimal); the written description is not read.
TriggerCondition ReadCondition(const Attrs &c, bool recorder)
{
    TriggerCondition cond;
    cond.name = c.Text(QStringLiteral("name"));
    if (recorder)
        cond.addr = c.Hex(QStringLiteral("addr"));
    cond.oper = LimitStateFromName(c.Text(QStringLiteral("oper")));
    cond.thres = c.Double(QStringLiteral("thres"), recorder ? Bounds::kRecorderThreshold : Bounds::kFinite, 0.0);
    return cond;
}

// The saved rttInterval is held within its range rather than replaced (a missing or invalid
// value gives the lower end).
unsigned ReadRttInterval(const Attrs &a, const QString &name)
{
    const unsigned low = AppsetDlg::MIN_RTT_INTERVAL;
    const unsigned high = AppsetDlg::MAX_RTT_INTERVAL;
    bool ok = false;
    const qlonglong value = a.Text(name).trimmed().toLongLong(&ok, 10);
    const unsigned held = ok ? unsigned(qBound<qlonglong>(low, value, high)) : low;
    if (!ok || qlonglong(held) != value)
        a.Warn(name, Bound{double(low), double(high), double(low)}, QString::number(held));
    return held;
}

void FillDynPage(ProjectDynPage &page)
{
    while (page.entries.size() < 10)
        page.entries.append(ProjectDynSlot());
}

// A dynamic-RTT slot's type: unsigned, signed, real, or 0xff for "as the variable is".
int ReadDynType(const Attrs &e)
{
    const QString name = QStringLiteral("type");
    if (!e.Has(name))
        return DynRttPage::TYPE_NONE;
    bool ok = false;
    const uint type = e.Text(name).trimmed().toUInt(&ok, 10);
    if (ok && (type <= DynRttPage::TYPE_REAL || type == DynRttPage::TYPE_NONE))
        return int(type);
    e.Warn(name, Bound{0, DynRttPage::TYPE_NONE, DynRttPage::TYPE_NONE});
    return DynRttPage::TYPE_NONE;
}

void Reader::ReadRttData(const ProjectElement &node, ProjectForm &form, const QString &where)
{
    for (const ProjectElement &child : node.children) {
        const Attrs a(child, where, m_warnings);
        if (child.tag == QLatin1String("dynrtttab")) {
            ProjectDynPage page;
            page.title = a.Text(QStringLiteral("title"));
            if (a.Text(QStringLiteral("active")) == QLatin1String("1"))
                form.dynActivePage = form.dynPages.size();
            for (const ProjectElement &entry : child.children) {
                if (entry.tag != QLatin1String("dynrtt"))
                    continue;
                const Attrs e(entry, where, m_warnings);
                if (page.entries.size() >= 10) {
                    Warn(QStringLiteral("%1: page \"%2\" has more than 10 entries; \"%3\" dropped")
                             .arg(where, page.title, e.Text(QStringLiteral("name"))));
                    continue;
                }
                ProjectDynSlot slot;
                slot.name = e.Text(QStringLiteral("name"));
                slot.enabled = e.Text(QStringLiteral("enabled")) != QLatin1String("0");
                slot.type = ReadDynType(e);
                page.entries.append(slot);
            }
            FillDynPage(page);
            form.dynPages.append(page);
        } else if (child.tag == QLatin1String("dynrtt")) {
            form.dynFlatNames.append(a.Text(QStringLiteral("name")));
        } else if (child.tag == QLatin1String("dynrttdiv")) {
            form.dynDivider = int(a.Int(QStringLiteral("value"), Bounds::kDynDivider, 0));
        } else if (child.tag == QLatin1String("dynrttcrc")) {
            form.dynCrcMode = a.Text(QStringLiteral("value")).trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (child.tag == QLatin1String("var")) {
            RttVarRow row;
            row.name = a.Text(QStringLiteral("name"));
            row.subPlot = int(a.Int(QStringLiteral("subPlot"), Bounds::kSubPlot, 0));
            row.unit = a.Text(QStringLiteral("unit"));
            row.formula = a.Text(QStringLiteral("formula"));
            row.color = a.Text(QStringLiteral("color"));
            form.rows.append(row);
        }
    }
    // The older layout kept one flat list of names: it becomes the one page.
    if (form.dynPages.isEmpty() && !form.dynFlatNames.isEmpty()) {
        ProjectDynPage page;
        page.title = QStringLiteral("rttPage1");
        for (const QString &name : form.dynFlatNames) {
            if (page.entries.size() >= 10)
                break;
            ProjectDynSlot slot;
            slot.name = name;
            page.entries.append(slot);
        }
        FillDynPage(page);
        form.dynPages.append(page);
        form.dynActivePage = 0;
    }
}

// The rows of a parameter window or the motor panel: limits a slider can walk (finite, lower
// below upper, a step it can take), else the row's default limits.
void Reader::ReadParamRows(const ProjectElement &node, ProjectForm &form, const QString &where)
{
    const ParamRowInfo defaults;
    for (const ProjectElement &child : node.children) {
        if (child.tag.isEmpty())
            continue;
        const Attrs c(child, where, m_warnings);
        ParamRowInfo row;
        row.name = c.Text(QStringLiteral("name"));
        row.desc = c.Text(QStringLiteral("desc"));
        row.lower = c.Double(QStringLiteral("lower"), Bounds::kSlider, 0.0);
        row.upper = c.Double(QStringLiteral("upper"), Bounds::kSlider, 0.0);
        row.step = c.Double(QStringLiteral("step"), Bounds::kSlider, 0.0);
        row.color = c.Text(QStringLiteral("color"));
        if (!(row.lower < row.upper) || !std::isfinite(row.upper - row.lower) || !(row.step >= SLIDER_MIN_STEP)) {
            c.Note(QStringLiteral("row \"%1\" has limits lower %2, upper %3, step %4 no slider can take; %5, %6, %7 taken")
                     .arg(row.name.left(40))
                     .arg(row.lower)
                     .arg(row.upper)
                     .arg(row.step)
                     .arg(defaults.lower)
                     .arg(defaults.upper)
                     .arg(defaults.step));
            row.lower = defaults.lower;
            row.upper = defaults.upper;
            row.step = defaults.step;
        }
        form.params.append(row);
    }
}

bool Reader::ReadForm(const ProjectElement &node, int index, QString *error)
{
    const QString where = QStringLiteral("form %1").arg(index + 1);
    const Attrs a(node, where, m_warnings);
    ProjectForm form;
    form.title = a.Text(QStringLiteral("title"));
    const QString named = QStringLiteral("%1 \"%2\"").arg(where, form.title.left(80));

    // A form of a kind this program cannot show is kept whole and written back as it was.
    bool known = false;
    form.type = a.Text(QStringLiteral("type")).trimmed().toInt(&known, 10);
    if (!known || !IsValidFormType(form.type)) {
        Warn(QStringLiteral("%1: unknown window kind \"%2\" kept as it is").arg(named, a.Text(QStringLiteral("type")).left(40)));
        form.type = FORM_NONE;
        form.kept = std::make_shared<const ProjectElement>(node);
        form.keptText = node.SourceIn(m_text);
        m_out.forms.append(form);
        return true;
    }

    form.visible = a.Bool(QStringLiteral("visible"));
    form.floating = a.Bool(QStringLiteral("floating"));
    form.page = a.Has(QStringLiteral("page")) ? int(a.Int(QStringLiteral("page"), Bound{-Bounds::kIntMax, Bounds::kIntMax, -1}, -1)) : -1;
    if (form.page < 0)
        form.page = form.visible ? 0 : -1;
    if (form.page >= CProjectReader::MAX_PAGES) {
        *error = QObject::tr("工程文件的窗口 %1 \"%2\" 位于不存在的标签页 %3")
                     .arg(index + 1)
                     .arg(form.title.left(80))
                     .arg(form.page);
        return false;
    }
    const Attrs f(node, named, m_warnings);
    form.columnWidths = f.Text(QStringLiteral("lv-width"));

    int entries = 0;
    for (const ProjectElement &child : node.children)
        entries += child.tag.isEmpty() ? 0 : 1;
    const bool plot = form.type == FORM_CURVE || form.type == FORM_TRIGGER || form.type == FORM_RECORDER
                      || form.type == FORM_RTT_DATA;
    const bool params = form.type == FORM_PARAMETER || form.type == FORM_MOTOR;
    const int most = plot ? CProjectReader::MAX_PLOT_ENTRIES : CProjectReader::MAX_PARAM_ROWS;
    if ((plot || params) && entries > most) {
        *error = QObject::tr("工程文件的窗口 %1 \"%2\" 有 %3 项, 超过 %4 项")
                     .arg(index + 1)
                     .arg(form.title.left(80))
                     .arg(entries)
                     .arg(most);
        return false;
    }

    switch (form.type) {
    case FORM_NAVIGATOR: // a marker only
        break;
    case FORM_CUSTOM_VARS:
        // Every variable, a structure before its members, as the export writes them; older
        // files hold the members alone.
        for (const ProjectElement &child : node.children) {
            if (child.tag.isEmpty())
                continue;
            QStringList texts;
            for (const QString &name : VarItemInfo::FieldNames())
                texts << child.Attribute(name);
            form.customVars.append(VarItemInfo::FromTexts(texts));
        }
        break;
    case FORM_REGISTER_VARS:
        form.chip = f.Text(QStringLiteral("chip"));
        break;
    case FORM_CODE_VARS:
        form.mapFile = f.Text(QStringLiteral("mapFile"));
        for (const ProjectElement &child : node.children) {
            if (!child.tag.isEmpty())
                form.descriptions.append({child.Attribute(QStringLiteral("name")), child.Attribute(QStringLiteral("desc"))});
        }
        break;
    case FORM_RUN_LOG:
        break;
    case FORM_RTT_TERMINAL:
        if (f.Has(QStringLiteral("encode"))) {
            const QString text = f.Text(QStringLiteral("encode"));
            const QString encoding = ConsoleParam::KnownEncoding(text);
            if (!encoding.isEmpty())
                form.console.encode = encoding;
            else
                Warn(QStringLiteral("%1: attribute encode \"%2\" is no known encoding, %3 kept")
                         .arg(named, text.left(40), form.console.encode));
        }
        form.console.checkTStamp = f.Bool(QStringLiteral("checkTStamp"));
        form.console.sync2File = f.Bool(QStringLiteral("sync2File"));
        form.console.syncFilePath = f.Text(QStringLiteral("syncFilePath"));
        break;
    case FORM_RTT_DATA:
        ReadGraph(f, form.graph);
        ReadScroll(f, form.scroll);
        ReadRttData(node, form, named);
        break;
    case FORM_MOTOR:
    case FORM_PARAMETER:
        ReadParamRows(node, form, named);
        break;
    case FORM_REGISTERS:
        form.chip = f.Has(QStringLiteral("chip")) ? QString::number(f.Int(QStringLiteral("chip"), Bounds::kChip))
                                                   : QString();
        break;
    case FORM_VALUE:
        form.hiddenColumns = f.Text(QStringLiteral("lv-hidden"));
        CProjectReader::MigrateColumnWidths(form.columnWidths, m_out.appVersion);
        for (const ProjectElement &child : node.children) {
            if (child.tag != QLatin1String("var"))
                continue;
            const Attrs c(child, named, m_warnings);
            RttVarRow row;
            row.name = c.Text(QStringLiteral("name"));
            row.desc = c.Text(QStringLiteral("desc"));
            row.addr = c.Text(QStringLiteral("addr"));
            row.showType = c.Text(QStringLiteral("showType"));
            // Empty: the row keeps the period it is added with; one no timer can take gives
            // way to the period new rows get.
            row.interval = c.NumberText(QStringLiteral("interval"), Bounds::kInterval,
                                        QString::number(m_out.params.sampleInterval), true);
            row.unit = c.Text(QStringLiteral("unit"));
            row.formula = c.Text(QStringLiteral("formula"));
            row.color = c.Text(QStringLiteral("color"));
            row.subvar = c.Bool(QStringLiteral("subvar")) ? 1 : 0;
            form.rows.append(row);
        }
        break;
    case FORM_CURVE:
        ReadGraph(f, form.graph);
        ReadScroll(f, form.scroll);
        ReadFilter(f, form.filter);
        for (const ProjectElement &child : node.children) {
            if (child.tag != QLatin1String("var"))
                continue;
            const Attrs c(child, named, m_warnings);
            CurveInfo curve;
            curve.name = c.Text(QStringLiteral("name"));
            curve.desc = c.Text(QStringLiteral("desc"));
            curve.subPlot = int(c.Int(QStringLiteral("subPlot"), Bounds::kSubPlot, 0));
            curve.color = c.Text(QStringLiteral("color"));
            curve.yAxisSide = int(c.Int(QStringLiteral("yAxisSide"), Bounds::kYAxisSide, 0));
            form.curves.append(curve);
        }
        break;
    case FORM_TRIGGER:
        ReadGraph(f, form.graph);
        // Without a period the window's variables would never be read: the default period.
        form.trigger.interval = f.Int(QStringLiteral("interval"), Bounds::kInterval);
        form.trigger.num = int(f.Int(QStringLiteral("num"), Bounds::kTriggerCount, 0));
        for (const ProjectElement &child : node.children) {
            const Attrs c(child, named, m_warnings);
            if (child.tag == QLatin1String("cond")) {
                form.trigger.conds.append(ReadCondition(c, false));
            } else if (child.tag == QLatin1String("sample")) {
                TriggerSampleVar var;
                var.name = c.Text(QStringLiteral("name"));
                var.color = c.Text(QStringLiteral("color"));
                form.trigger.vars.append(var);
            }
        }
        break;
    case FORM_RECORDER:
        ReadGraph(f, form.graph);
        form.recorder.timeBase = int(f.Int(QStringLiteral("timeBase"), Bounds::kTimeBase, 0));
        form.recorder.postNum = int(f.Int(QStringLiteral("postNum"), Bounds::kPostNum, 0));
        for (const ProjectElement &child : node.children) {
            const Attrs c(child, named, m_warnings);
            if (child.tag == QLatin1String("cond")) {
                form.recorder.conds.append(ReadCondition(c, true));
            } else if (child.tag == QLatin1String("rec")) {
                RecorderChannel rec;
                // A channel outside the block's buffers names no buffer: the row is left out
                // rather than written over another channel's.
                const qlonglong channel = c.Int(QStringLiteral("channel"), Bound{Bounds::kRecorderChannel.min, Bounds::kRecorderChannel.max, -1}, 0);
                if (channel < 0)
                    continue;
                rec.channel = int(channel);
                rec.name = c.Text(QStringLiteral("name"));
                rec.color = c.Text(QStringLiteral("color"));
                rec.addr = c.Hex(QStringLiteral("addr"));
                rec.width = c.UInt(QStringLiteral("length"));
                form.recorder.channels.append(rec);
            }
        }
        break;
    default:
        break;
    }
    KeepExtras(node, form, named);
    m_out.forms.append(form);
    return true;
}

// What the form holds that its window does not read goes back into the file with it.
void Reader::KeepExtras(const ProjectElement &node, ProjectForm &form, const QString &where)
{
    const KnownNames known = Known().value(form.type);
    ProjectFormExtras extras;
    extras.attributes = UnknownAttributes(node, known.attributes);
    const bool everyChild = ReadsEveryChild(form.type);
    const QSet<QString> varNames = everyChild ? known.rows.value(QStringLiteral("var")) : QSet<QString>();
    // Each row with what it holds beyond the known names (mostly nothing): the rows' keys are
    // looked up only once one of them has something kept.
    std::vector<std::pair<const ProjectElement *, ProjectAttributes>> rows;
    rows.reserve(node.children.size());
    bool rowExtras = false;
    // The last row found to hold only known names: a row named alike holds none either.
    const ProjectElement *allKnown = nullptr;
    for (const ProjectElement &child : node.children) {
        if (child.tag.isEmpty())
            continue;
        const auto names = everyChild ? known.rows.constEnd() : known.rows.constFind(child.tag);
        if (!everyChild && names == known.rows.constEnd()) {
            extras.children.append(Keep(child, m_text));
            continue;
        }
        ProjectAttributes unknown;
        if (!allKnown || !SameNames(*allKnown, child))
            unknown = UnknownAttributes(child, everyChild ? varNames : *names);
        if (unknown.isEmpty())
            allKnown = &child;
        rowExtras = rowExtras || !unknown.isEmpty();
        rows.emplace_back(&child, std::move(unknown));
    }
    // Rows are told apart by tag, name and place among their namesakes: every row of the form
    // has its entry once one of them has something kept.
    if (rowExtras) {
        for (const auto &row : rows)
            extras.rows[{row.first->tag, RowKey(*row.first)}].append(row.second);
    }
    if (extras.attributes.isEmpty() && extras.children.isEmpty() && !rowExtras)
        return;
    Warn(QStringLiteral("%1: attributes or elements not read, kept as they are").arg(where));
    form.extras = std::make_shared<const ProjectFormExtras>(std::move(extras));
}

// Takes what a scan hands over to the reader as Reader::Interpret would take it from the
// whole tree: sections in order up to the first that fails, and in a "forms" section first the
// count of its windows, then its windows in order up to the first that fails.
class StreamedReading : public CProjectScanner::Sink
{
public:
    explicit StreamedReading(Reader &reader) : m_reader(reader) {}

    void Root(const ProjectElement &root) override
    {
        m_begun = true;
        m_ok = m_reader.Begin(root, &m_error);
    }
    void Form(const ProjectElement &form) override
    {
        if (m_ok && !m_formFailed && !m_reader.ReadForm(form, m_formIndex++, &m_formError))
            m_formFailed = true;
    }
    void Section(const ProjectElement &section) override
    {
        if (m_ok) {
            if (section.tag == QLatin1String("forms")) {
                // The count is checked before any window of the section is taken.
                m_ok = m_reader.CheckFormCount(section, &m_error);
                if (m_ok && m_formFailed) {
                    m_error = m_formError;
                    m_ok = false;
                }
            } else {
                m_ok = m_reader.ReadSection(section, &m_error);
            }
        }
        m_formIndex = 0;
        m_formFailed = false;
        m_formError.clear();
    }

    // After a scan that read the whole file: false with the error of the first element that failed.
    bool Result(QString *error) const
    {
        if (m_begun && m_ok)
            return true;
        *error = m_error;
        return false;
    }

private:
    Reader &m_reader;
    bool m_begun = false;
    bool m_ok = false;
    QString m_error;
    int m_formIndex = 0;
    bool m_formFailed = false;
    QString m_formError;
};

} // namespace

bool CProjectReader::Read(const QByteArray &text, const GlobalParams &base, ProjectData &out,
                          QString *error, QStringList *warnings, const CancelCheck &cancelled)
{
    QString localError;
    if (!error)
        error = &localError;
    ProjectData project;
    project.params = base;
    QStringList found;
    {
        // A file in the writer's form is read window by window while it is scanned, so that its
        // elements are never all held at once.
        Reader reader(text, project, &found);
        StreamedReading streamed(reader);
        ProjectElement shell;
        switch (CProjectScanner::Scan(text, shell, cancelled, &streamed)) {
        case CProjectScanner::Read:
            error->clear();
            if (!streamed.Result(error))
                return false;
            break;
        case CProjectScanner::Cancelled:
            *error = CProjectParser::CancelledError();
            return false;
        case CProjectScanner::Declined: {
            // Any other file goes through the stream reader, read whole and then interpreted,
            // by a reader that has seen nothing of it yet.
            project = ProjectData();
            project.params = base;
            found.clear();
            ProjectElement root;
            if (!CProjectParser::ParseWithReader(text, root, error, cancelled))
                return false;
            Reader fresh(text, project, &found);
            if (!fresh.Interpret(root, error))
                return false;
            break;
        }
        }
    }
    out = std::move(project);
    if (warnings)
        *warnings += found;
    return true;
}

bool CProjectReader::CheckReadable(const QByteArray &text, QString *error)
{
    if (text.size() > CProjectFile::MAX_FILE_SIZE) {
        if (error)
            *error = QObject::tr("工程文件有 %1 字节, 超过 %2 字节").arg(text.size()).arg(CProjectFile::MAX_FILE_SIZE);
        return false;
    }
    ProjectData project;
    return Read(text, GlobalParams(), project, error);
}

void CProjectReader::MigrateColumnWidths(QString &widths, const QString &appVersion)
{
    static const QVersionNumber kLastOld(1, 3, 6);
    QString version = appVersion.trimmed();
    if (version.startsWith(QLatin1Char('v'), Qt::CaseInsensitive))
        version.remove(0, 1);
    const QVersionNumber number = QVersionNumber::fromString(version);
    if (!number.isNull() && QVersionNumber::compare(number, kLastOld) > 0)
        return;
    QStringList parts = widths.split(QLatin1Char(','));
    if (parts.size() <= 5)
        return;
    parts.insert(5, QStringLiteral("60"));
    widths = parts.join(QLatin1Char(','));
}
