#include "cprojectreader.h"

#include "crossingtype.h"
#include "formtype.h"

#include <QVector>
#include <QVersionNumber>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace {

// The attributes of one element as plain texts: the reader's own attribute records share its
// parse buffer, so keeping them would copy that buffer once per element.
class NodeAttrs
{
public:
    void Add(const QXmlStreamAttribute &attr)
    {
        m_items.append({attr.name().toString(), attr.value().toString()});
    }
    bool hasAttribute(const QString &name) const { return Find(name) != nullptr; }
    QString value(const QString &name) const
    {
        const QString *found = Find(name);
        return found ? *found : QString();
    }

private:
    const QString *Find(const QString &name) const
    {
        for (const auto &item : m_items) {
            if (item.first == name)
                return &item.second;
        }
        return nullptr;
    }
    QVector<QPair<QString, QString>> m_items;
};

struct Node
{
    QString tag;
    NodeAttrs attrs;
    std::vector<std::unique_ptr<Node>> children;
};

// Attribute access for one element, with the place named in the warnings.
class Attrs
{
public:
    Attrs(const Node &node, const QString &where, QStringList *warnings)
        : m_node(node), m_where(where), m_warnings(warnings)
    {
    }

    bool Has(const QString &name) const { return m_node.attrs.hasAttribute(name); }
    QString Text(const QString &name) const { return m_node.attrs.value(name); }

    qlonglong Int(const QString &name, qlonglong def = 0) const
    {
        if (!Has(name))
            return def;
        bool ok = false;
        const qlonglong value = Text(name).trimmed().toLongLong(&ok, 10);
        if (!ok)
            Warn(name);
        return ok ? value : 0;
    }

    int Int32(const QString &name, int def = 0) const
    {
        const qlonglong value = Int(name, def);
        if (value < INT_MIN || value > INT_MAX) {
            Warn(name);
            return 0;
        }
        return int(value);
    }

    quint32 UInt(const QString &name, quint32 def = 0, int base = 10) const
    {
        if (!Has(name))
            return def;
        QString text = Text(name).trimmed();
        if (base == 16 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            text.remove(0, 2);
        bool ok = false;
        const quint32 value = text.toUInt(&ok, base);
        if (!ok)
            Warn(name);
        return ok ? value : 0;
    }

    bool Bool(const QString &name, bool def = false) const
    {
        if (!Has(name))
            return def;
        return Int(name) != 0;
    }

    double Double(const QString &name, double def = 0.0) const
    {
        if (!Has(name))
            return def;
        bool ok = false;
        const double value = Text(name).trimmed().toDouble(&ok);
        if (!ok)
            Warn(name);
        return ok ? value : 0.0;
    }

private:
    void Warn(const QString &name) const
    {
        if (m_warnings)
            m_warnings->append(QStringLiteral("%1: attribute %2 \"%3\" is not a valid number")
                                   .arg(m_where, name, Text(name).left(40)));
    }

    const Node &m_node;
    QString m_where;
    QStringList *m_warnings;
};

class Reader
{
public:
    Reader(ProjectData &out, QStringList *warnings) : m_out(out), m_warnings(warnings) {}

    bool Parse(const QByteArray &text, QString *error);
    bool Interpret(QString *error);

private:
    void ReadParams(const Node &section);
    void ReadLayouts(const Node &section);
    bool ReadTabs(const Node &section, QString *error);
    bool ReadForms(const Node &section, QString *error);
    bool ReadForm(const Node &node, int index, QString *error);
    void ReadGraph(const Attrs &a, GraphParam &graph) const;
    void ReadRttData(const Node &node, ProjectForm &form, const QString &where);
    void Warn(const QString &text)
    {
        if (m_warnings)
            m_warnings->append(text);
    }

    ProjectData &m_out;
    QStringList *m_warnings;
    std::unique_ptr<Node> m_root;
};

bool Reader::Parse(const QByteArray &text, QString *error)
{
    QXmlStreamReader xml(text);
    std::vector<Node *> path;
    int elements = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++elements > CProjectReader::MAX_ELEMENTS) {
                *error = QObject::tr("工程文件的元素超过 %1 个").arg(CProjectReader::MAX_ELEMENTS);
                return false;
            }
            if (int(path.size()) >= CProjectReader::MAX_DEPTH) {
                *error = QObject::tr("工程文件嵌套超过 %1 层, line=%2")
                             .arg(CProjectReader::MAX_DEPTH)
                             .arg(xml.lineNumber());
                return false;
            }
            auto node = std::make_unique<Node>();
            node->tag = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            for (const QXmlStreamAttribute &attr : attributes)
                node->attrs.Add(attr);
            Node *raw = node.get();
            if (path.empty())
                m_root = std::move(node);
            else
                path.back()->children.push_back(std::move(node));
            path.push_back(raw);
        } else if (token == QXmlStreamReader::EndElement) {
            path.pop_back();
        }
    }
    if (xml.hasError()) {
        *error = QObject::tr("打开工程文件失败, err=%1 line=%2 column=%3")
                     .arg(xml.errorString())
                     .arg(xml.lineNumber())
                     .arg(xml.columnNumber());
        return false;
    }
    if (!m_root) {
        *error = QObject::tr("工程文件没有根元素");
        return false;
    }
    return true;
}

bool Reader::Interpret(QString *error)
{
    m_out.appVersion = m_root->attrs.value(QStringLiteral("appVersion"));
    for (const auto &section : m_root->children) {
        if (section->tag == QLatin1String("params")) {
            ReadParams(*section);
        } else if (section->tag == QLatin1String("layouts")) {
            ReadLayouts(*section);
        } else if (section->tag == QLatin1String("tabs")) {
            if (!ReadTabs(*section, error))
                return false;
        } else if (section->tag == QLatin1String("forms")) {
            if (!ReadForms(*section, error))
                return false;
        }
    }
    return true;
}

void Reader::ReadParams(const Node &section)
{
    GlobalParams &p = m_out.params;
    for (const auto &child : section.children) {
        const Attrs a(*child, QStringLiteral("params"), m_warnings);
        const QString name = a.Text(QStringLiteral("name"));
        const QString value = QStringLiteral("value");
        if (name == QLatin1String("linkType"))
            p.linkType = int(a.UInt(value));
        else if (name == QLatin1String("jClock"))
            p.jClock = a.UInt(value);
        else if (name == QLatin1String("uClock"))
            p.uClock = a.UInt(value);
        else if (name == QLatin1String("commPort"))
            p.commPort = a.Text(value);
        else if (name == QLatin1String("commBaud"))
            p.commBaud = a.Text(value);
        else if (name == QLatin1String("bleName"))
            p.bleName = a.Text(value);
        else if (name == QLatin1String("localIP"))
            p.localIP = a.Text(value);
        else if (name == QLatin1String("localPort"))
            p.localPort = a.Text(value);
        else if (name == QLatin1String("remoteIP"))
            p.remoteIP = a.Text(value);
        else if (name == QLatin1String("remotePort"))
            p.remotePort = a.Text(value);
        else if (name == QLatin1String("rttAddr"))
            p.rttAddr = a.Text(value);
        else if (name == QLatin1String("rttFreq"))
            p.rttFreq = a.UInt(value);
        else if (name == QLatin1String("rttInterval"))
            p.rttInterval = qBound(5u, a.UInt(value), 50u);
        else if (name == QLatin1String("sampleInterval"))
            p.sampleInterval = a.Int32(value);
        else if (name == QLatin1String("uiInterval"))
            p.uiInterval = a.Int32(value);
        else if (name == QLatin1String("maxPoint"))
            p.maxPoint = a.Int32(value);
        else if (name == QLatin1String("checkAxf"))
            p.checkAxf = a.Int(value) != 0;
    }
}

void Reader::ReadLayouts(const Node &section)
{
    for (const auto &child : section.children) {
        const QString name = child->attrs.value(QStringLiteral("name"));
        const QByteArray value = child->attrs.value(QStringLiteral("value")).toLatin1();
        if (name == QLatin1String("geometry"))
            m_out.geometry = QByteArray::fromBase64(value);
        else if (name == QLatin1String("state"))
            m_out.state = QByteArray::fromBase64(value);
    }
}

bool Reader::ReadTabs(const Node &section, QString *error)
{
    if (int(section.children.size()) > CProjectReader::MAX_PAGES) {
        *error = QObject::tr("工程文件的标签页超过 %1 个").arg(CProjectReader::MAX_PAGES);
        return false;
    }
    const Attrs tabs(section, QStringLiteral("tabs"), m_warnings);
    m_out.hasTabs = true;
    m_out.tabs.curPage = int(tabs.UInt(QStringLiteral("curPage")));
    m_out.tabs.pages.clear();
    for (const auto &child : section.children) {
        const Attrs a(*child, QStringLiteral("tab %1").arg(m_out.tabs.pages.size()), m_warnings);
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

bool Reader::ReadForms(const Node &section, QString *error)
{
    if (int(section.children.size()) > CProjectReader::MAX_FORMS) {
        *error = QObject::tr("工程文件的窗口超过 %1 个").arg(CProjectReader::MAX_FORMS);
        return false;
    }
    for (int i = 0; i < int(section.children.size()); ++i) {
        if (!ReadForm(*section.children.at(size_t(i)), i, error))
            return false;
    }
    return true;
}

void Reader::ReadGraph(const Attrs &a, GraphParam &g) const
{
    g.xCount = a.Double(QStringLiteral("xCount"), g.xCount);
    g.xTag = a.Int32(QStringLiteral("xTag"), g.xTag);
    g.min = a.Double(QStringLiteral("min"), g.min);
    g.max = a.Double(QStringLiteral("max"), g.max);
    g.autoRange = a.Bool(QStringLiteral("autoRange"), g.autoRange);
    g.subMode = a.Bool(QStringLiteral("subMode"), g.subMode);
    g.subCols = a.Int32(QStringLiteral("subCols"), g.subCols);
    g.lineStyle = a.Int32(QStringLiteral("lineStyle"), g.lineStyle);
    g.scatterStyle = a.Int32(QStringLiteral("scatterStyle"), g.scatterStyle);
}

void ReadScroll(const Attrs &a, XScrollParam &s)
{
    s.scrollType = a.Int32(QStringLiteral("scrollType"), s.scrollType);
    if (a.Has(QStringLiteral("trigName")))
        s.trigName = a.Text(QStringLiteral("trigName"));
    s.trigType = enumTrigType(a.Int32(QStringLiteral("trigType"), s.trigType));
    s.trigValue = a.Double(QStringLiteral("trigValue"), s.trigValue);
}

void ReadFilter(const Attrs &a, XFilterParam &f)
{
    f.filterType = a.Int32(QStringLiteral("filterType"), f.filterType);
    if (a.Has(QStringLiteral("refName")))
        f.refName = a.Text(QStringLiteral("refName"));
    f.refType = enumRefType(a.Int32(QStringLiteral("refType"), f.refType));
    f.refValue = a.Double(QStringLiteral("refValue"), f.refValue);
}

// A trigger or recorder condition; the operator's text in either language. Only the recorder's
// carries an address (hexadecimal); the written description is not read.
TriggerCondition ReadCondition(const Attrs &c, bool withAddr)
{
    TriggerCondition cond;
    cond.name = c.Text(QStringLiteral("name"));
    if (withAddr)
        cond.addr = c.UInt(QStringLiteral("addr"), 0, 16);
    cond.oper = LimitStateFromName(c.Text(QStringLiteral("oper")));
    cond.thres = c.Double(QStringLiteral("thres"));
    return cond;
}

void FillDynPage(ProjectDynPage &page)
{
    while (page.entries.size() < 10)
        page.entries.append(ProjectDynSlot());
}

void Reader::ReadRttData(const Node &node, ProjectForm &form, const QString &where)
{
    for (const auto &child : node.children) {
        const Attrs a(*child, where, m_warnings);
        if (child->tag == QLatin1String("dynrtttab")) {
            ProjectDynPage page;
            page.title = a.Text(QStringLiteral("title"));
            if (a.Text(QStringLiteral("active")) == QLatin1String("1"))
                form.dynActivePage = form.dynPages.size();
            for (const auto &entry : child->children) {
                if (entry->tag != QLatin1String("dynrtt"))
                    continue;
                const Attrs e(*entry, where, m_warnings);
                if (page.entries.size() >= 10) {
                    Warn(QStringLiteral("%1: page \"%2\" has more than 10 entries; \"%3\" dropped")
                             .arg(where, page.title, e.Text(QStringLiteral("name"))));
                    continue;
                }
                ProjectDynSlot slot;
                slot.name = e.Text(QStringLiteral("name"));
                slot.enabled = e.Text(QStringLiteral("enabled")) != QLatin1String("0");
                slot.type = int(e.UInt(QStringLiteral("type"), 0xff));
                page.entries.append(slot);
            }
            FillDynPage(page);
            form.dynPages.append(page);
        } else if (child->tag == QLatin1String("dynrtt")) {
            form.dynFlatNames.append(a.Text(QStringLiteral("name")));
        } else if (child->tag == QLatin1String("dynrttdiv")) {
            form.dynDivider = int(qMin(a.UInt(QStringLiteral("value")), 0x7fffffffu));
        } else if (child->tag == QLatin1String("dynrttcrc")) {
            form.dynCrcMode = a.Text(QStringLiteral("value")).trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (child->tag == QLatin1String("var")) {
            RttVarRow row;
            row.name = a.Text(QStringLiteral("name"));
            row.subPlot = a.Int32(QStringLiteral("subPlot"));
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

bool Reader::ReadForm(const Node &node, int index, QString *error)
{
    const QString where = QStringLiteral("form %1").arg(index + 1);
    const Attrs a(node, where, m_warnings);
    ProjectForm form;
    form.type = a.Int32(QStringLiteral("type"));
    form.title = a.Text(QStringLiteral("title"));
    form.visible = a.Bool(QStringLiteral("visible"));
    form.floating = a.Bool(QStringLiteral("floating"));
    form.page = a.Has(QStringLiteral("page")) ? a.Int32(QStringLiteral("page")) : -1;
    if (form.page < 0)
        form.page = form.visible ? 0 : -1;
    if (form.page >= CProjectReader::MAX_PAGES) {
        *error = QObject::tr("工程文件的窗口 %1 \"%2\" 位于不存在的标签页 %3")
                     .arg(index + 1)
                     .arg(form.title)
                     .arg(form.page);
        return false;
    }
    const QString named = QStringLiteral("%1 \"%2\"").arg(where, form.title);
    const Attrs f(node, named, m_warnings);
    form.columnWidths = f.Text(QStringLiteral("lv-width"));

    switch (form.type) {
    case FORM_NAVIGATOR: // a marker only
        break;
    case FORM_CUSTOM_VARS:
        for (const auto &child : node.children) {
            QStringList texts;
            for (const QString &name : VarItemInfo::FieldNames())
                texts << child->attrs.value(name);
            form.customVars.append(VarItemInfo::FromTexts(texts));
        }
        break;
    case FORM_REGISTER_VARS:
        form.chip = f.Text(QStringLiteral("chip"));
        break;
    case FORM_CODE_VARS:
        form.mapFile = f.Text(QStringLiteral("mapFile"));
        for (const auto &child : node.children)
            form.descriptions.append({child->attrs.value(QStringLiteral("name")),
                                      child->attrs.value(QStringLiteral("desc"))});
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
        for (const auto &child : node.children) {
            const Attrs c(*child, named, m_warnings);
            ParamRowInfo row;
            row.name = c.Text(QStringLiteral("name"));
            row.desc = c.Text(QStringLiteral("desc"));
            row.lower = c.Double(QStringLiteral("lower"));
            row.upper = c.Double(QStringLiteral("upper"));
            row.step = c.Double(QStringLiteral("step"));
            row.color = c.Text(QStringLiteral("color"));
            form.params.append(row);
        }
        break;
    case FORM_REGISTERS:
        form.chip = f.Text(QStringLiteral("chip"));
        break;
    case FORM_VALUE:
        form.hiddenColumns = f.Text(QStringLiteral("lv-hidden"));
        CProjectReader::MigrateColumnWidths(form.columnWidths, m_out.appVersion);
        for (const auto &child : node.children) {
            if (child->tag != QLatin1String("var"))
                continue;
            const Attrs c(*child, named, m_warnings);
            RttVarRow row;
            row.name = c.Text(QStringLiteral("name"));
            row.desc = c.Text(QStringLiteral("desc"));
            row.addr = c.Text(QStringLiteral("addr"));
            row.showType = c.Text(QStringLiteral("showType"));
            row.interval = c.Text(QStringLiteral("interval"));
            row.unit = c.Text(QStringLiteral("unit"));
            row.formula = c.Text(QStringLiteral("formula"));
            row.color = c.Text(QStringLiteral("color"));
            row.subvar = c.UInt(QStringLiteral("subvar")) != 0 ? 1 : 0;
            form.rows.append(row);
        }
        break;
    case FORM_CURVE:
        ReadGraph(f, form.graph);
        ReadScroll(f, form.scroll);
        ReadFilter(f, form.filter);
        for (const auto &child : node.children) {
            if (child->tag != QLatin1String("var"))
                continue;
            const Attrs c(*child, named, m_warnings);
            CurveInfo curve;
            curve.name = c.Text(QStringLiteral("name"));
            curve.desc = c.Text(QStringLiteral("desc"));
            curve.subPlot = c.Int32(QStringLiteral("subPlot"));
            curve.color = c.Text(QStringLiteral("color"));
            curve.yAxisSide = c.Int32(QStringLiteral("yAxisSide"));
            form.curves.append(curve);
        }
        break;
    case FORM_TRIGGER:
        ReadGraph(f, form.graph);
        form.trigger.interval = f.Int32(QStringLiteral("interval"));
        form.trigger.num = f.Int32(QStringLiteral("num"));
        for (const auto &child : node.children) {
            const Attrs c(*child, named, m_warnings);
            if (child->tag == QLatin1String("cond")) {
                form.trigger.conds.append(ReadCondition(c, false));
            } else if (child->tag == QLatin1String("sample")) {
                TriggerSampleVar var;
                var.name = c.Text(QStringLiteral("name"));
                var.color = c.Text(QStringLiteral("color"));
                form.trigger.vars.append(var);
            }
        }
        break;
    case FORM_RECORDER:
        ReadGraph(f, form.graph);
        form.recorder.timeBase = f.Int32(QStringLiteral("timeBase"));
        form.recorder.postNum = f.Int32(QStringLiteral("postNum"));
        for (const auto &child : node.children) {
            const Attrs c(*child, named, m_warnings);
            if (child->tag == QLatin1String("cond")) {
                form.recorder.conds.append(ReadCondition(c, true));
            } else if (child->tag == QLatin1String("rec")) {
                RecorderChannel rec;
                rec.channel = c.Int32(QStringLiteral("channel"));
                rec.name = c.Text(QStringLiteral("name"));
                rec.color = c.Text(QStringLiteral("color"));
                rec.addr = c.UInt(QStringLiteral("addr"), 0, 16);
                rec.width = c.UInt(QStringLiteral("length"));
                form.recorder.channels.append(rec);
            }
        }
        break;
    default:
        Warn(QStringLiteral("%1: unknown window kind %2 skipped").arg(named, a.Text(QStringLiteral("type"))));
        return true;
    }
    m_out.forms.append(form);
    return true;
}

} // namespace

bool CProjectReader::Read(const QByteArray &text, const GlobalParams &base, ProjectData &out,
                          QString *error, QStringList *warnings)
{
    QString localError;
    if (!error)
        error = &localError;
    ProjectData project;
    project.params = base;
    Reader reader(project, warnings);
    if (!reader.Parse(text, error) || !reader.Interpret(error))
        return false;
    out = project;
    return true;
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
