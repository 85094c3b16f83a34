/*
 * Turns a ProjectData into the bytes of a project file. Write emits the sections in a fixed order
 * through one QXmlStreamWriter, and WriteForm chooses attributes and rows by the form's type.
 * Output wraps that stream so that content the program does not itself read survives a save:
 * leftover attributes are held back until the row's own are out, and elements kept with their
 * bytes stand as numbered comments until Finish swaps the bytes in. Rows of a form therefore begin
 * through Output and not straight on the stream, and each StartForm or StartRow needs its matching
 * end.
 */
#include "cprojectwriter.h"

#include "crossingtype.h"
#include "formtype.h"
#include "vartexts.h"

#include <QLocale>
#include <QXmlStreamWriter>

namespace {

// Gives the shortest text that reads back as the same double, so 0.1 is written as "0.1" and does
// not drift over repeated saves. QString::number uses the C locale, so the decimal point does not
// change with the user's language.
QString Num(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString Flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void WriteParam(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    xml.writeEmptyElement(QStringLiteral("param"));
    xml.writeAttribute(QStringLiteral("name"), name);
    xml.writeAttribute(QStringLiteral("value"), value);
}

// Each value is written even when it is a default: the reader fills a parameter the file does not
// name from its caller's base, so one left out could come back with another value.
void WriteParams(QXmlStreamWriter &xml, const GlobalParams &p)
{
    xml.writeStartElement(QStringLiteral("params"));
    WriteParam(xml, QStringLiteral("linkType"), QString::number(unsigned(p.linkType)));
    WriteParam(xml, QStringLiteral("jClock"), QString::number(p.jClock));
    WriteParam(xml, QStringLiteral("uClock"), QString::number(p.uClock));
    WriteParam(xml, QStringLiteral("commPort"), p.commPort);
    WriteParam(xml, QStringLiteral("commBaud"), p.commBaud);
    WriteParam(xml, QStringLiteral("bleName"), p.bleName);
    WriteParam(xml, QStringLiteral("localIP"), p.localIP);
    WriteParam(xml, QStringLiteral("localPort"), p.localPort);
    WriteParam(xml, QStringLiteral("remoteIP"), p.remoteIP);
    WriteParam(xml, QStringLiteral("remotePort"), p.remotePort);
    WriteParam(xml, QStringLiteral("rttAddr"), p.rttAddr);
    WriteParam(xml, QStringLiteral("rttFreq"), QString::number(p.rttFreq));
    WriteParam(xml, QStringLiteral("rttInterval"), QString::number(p.rttInterval));
    WriteParam(xml, QStringLiteral("sampleInterval"), QString::number(p.sampleInterval));
    WriteParam(xml, QStringLiteral("uiInterval"), QString::number(p.uiInterval));
    WriteParam(xml, QStringLiteral("maxPoint"), QString::number(p.maxPoint));
    WriteParam(xml, QStringLiteral("checkAxf"), Flag(p.checkAxf));
    xml.writeEndElement();
}

// Like the other attribute helpers, this must run before the form's first row: an attribute
// written after a row has begun would land on that row.
void WriteCommon(QXmlStreamWriter &xml, const ProjectForm &form)
{
    xml.writeAttribute(QStringLiteral("page"), QString::number(form.page));
    xml.writeAttribute(QStringLiteral("floating"), Flag(form.floating));
    xml.writeAttribute(QStringLiteral("visible"), Flag(form.visible));
}

void WriteGraphParam(QXmlStreamWriter &xml, const GraphParam &g)
{
    xml.writeAttribute(QStringLiteral("xCount"), Num(g.xCount));
    xml.writeAttribute(QStringLiteral("xTag"), QString::number(g.xTag));
    xml.writeAttribute(QStringLiteral("min"), Num(g.min));
    xml.writeAttribute(QStringLiteral("max"), Num(g.max));
    xml.writeAttribute(QStringLiteral("autoRange"), Flag(g.autoRange));
    xml.writeAttribute(QStringLiteral("subMode"), Flag(g.subMode));
    xml.writeAttribute(QStringLiteral("subCols"), QString::number(g.subCols));
    xml.writeAttribute(QStringLiteral("lineStyle"), QString::number(g.lineStyle));
    xml.writeAttribute(QStringLiteral("scatterStyle"), QString::number(g.scatterStyle));
}

void WriteXScrollParam(QXmlStreamWriter &xml, const XScrollParam &s)
{
    xml.writeAttribute(QStringLiteral("scrollType"), QString::number(s.scrollType));
    xml.writeAttribute(QStringLiteral("trigName"), s.trigName);
    xml.writeAttribute(QStringLiteral("trigType"), QString::number(int(s.trigType)));
    xml.writeAttribute(QStringLiteral("trigValue"), Num(s.trigValue));
}

void WriteXFilterParam(QXmlStreamWriter &xml, const XFilterParam &f)
{
    xml.writeAttribute(QStringLiteral("filterType"), QString::number(f.filterType));
    xml.writeAttribute(QStringLiteral("refName"), f.refName);
    xml.writeAttribute(QStringLiteral("refType"), QString::number(int(f.refType)));
    xml.writeAttribute(QStringLiteral("refValue"), Num(f.refValue));
}

// An element kept as it was read, with all it holds.
void WriteElement(QXmlStreamWriter &xml, const ProjectElement &element)
{
    xml.writeStartElement(element.tag);
    for (const auto &attribute : element.attributes)
        xml.writeAttribute(attribute.first, attribute.second);
    for (const ProjectElement &child : element.children) {
        // A child with an empty tag is a piece of text between elements; writeCharacters escapes
        // it again on the way out.
        if (child.tag.isEmpty())
            xml.writeCharacters(child.text);
        else
            WriteElement(xml, child);
    }
    xml.writeEndElement();
}

// The writer of the document, and what the file held beyond what the program reads: an
// element kept with its bytes stands in the document as a comment that marks its place (laid
// out as an element there would be) until its bytes take that place; the attributes kept for a
// form or a row follow the row's own, written when the next element begins or the form ends.
class Output
{
public:
    Output(QByteArray *body, bool compact) : xml(body), compact(compact) {}

    void Keep(const ProjectKept &kept)
    {
        if (kept.text.isEmpty()) {
            if (kept.element)
                WriteElement(xml, *kept.element);
            return;
        }
        // The marker takes the number its bytes are about to get in m_kept, so the first one is 0.
        // Appending first would shift every marker by one, and Finish would look for a number that
        // is not there.
        xml.writeComment(Marker(m_kept.size()));
        m_kept.append(kept.text);
    }

    void StartForm(const ProjectForm &form)
    {
        // Borrowed from the form, which must stay alive until EndForm. The counts in m_taken start
        // again, so that a row name used in an earlier form does not move this form on to later
        // entries.
        m_extras = form.extras.get();
        m_taken.clear();
        xml.writeStartElement(QStringLiteral("form"));
        if (m_extras)
            m_pending = m_extras->attributes;
    }
    void EndForm()
    {
        // This comes before the kept children: a comment or an element closes the open tag, and
        // attributes cannot be added to it afterwards.
        Flush();
        if (m_extras) {
            for (const ProjectKept &child : m_extras->children)
                Keep(child);
        }
        xml.writeEndElement();
        m_extras = nullptr;
    }
    // A row of the form: an empty element, or one with rows of its own (ended by EndRow).
    void Row(const QString &tag, const QString &key)
    {
        // What is pending belongs to the row or form before, whose tag is still open; it must go
        // out before the new element starts.
        Flush();
        xml.writeEmptyElement(tag);
        m_pending = Taken(tag, key);
    }
    void StartRow(const QString &tag, const QString &key)
    {
        Flush();
        xml.writeStartElement(tag);
        // A child row begins with Flush, so these land on this row's start tag before the first
        // child, or in EndRow when there is none.
        m_pending = Taken(tag, key);
    }
    void EndRow()
    {
        Flush();
        xml.writeEndElement();
    }

    // The document with the kept bytes in their places.
    QByteArray Finish(const QByteArray &body) const
    {
        if (m_kept.isEmpty())
            return body;
        QByteArray out;
        out.reserve(body.size());
        int from = 0;
        for (int i = 0; i < m_kept.size(); ++i) {
            // Nothing the writer writes itself holds "<!--": a text's "<" is escaped.
            const QByteArray marker = "<!--" + Marker(i).toLatin1() + "-->";
            // Markers stand in the body in the order of their numbers, so each search starts where
            // the last replacement ended. A body of A, marker 0, B, marker 1, C becomes A, bytes
            // 0, B, bytes 1, C. The search runs over body and not over out, so inserted bytes that
            // happen to look like a marker are left alone.
            const int at = body.indexOf(marker, from);
            out += body.mid(from, at - from);
            out += m_kept.at(i);
            from = at + marker.size();
        }
        out += body.mid(from);
        return out;
    }

    QXmlStreamWriter xml;
    // Custom variables without their empty fields.
    const bool compact;

private:
    // The closing of the comment is part of what Finish searches for, so "kept 1" is not mistaken
    // for the start of "kept 12".
    static QString Marker(int index) { return QStringLiteral("kept %1").arg(index); }

    void Flush()
    {
        for (const auto &attribute : qAsConst(m_pending))
            xml.writeAttribute(attribute.first, attribute.second);
        m_pending.clear();
    }
    // Hands out the leftovers of rows with the same tag and key in turn: of two "var" rows named
    // "x", the first gets entry 0 and the second entry 1. A row with an unknown key, such as one
    // renamed since the read, gets none, and neither does one beyond the last entry.
    ProjectAttributes Taken(const QString &tag, const QString &key)
    {
        if (!m_extras)
            return ProjectAttributes();
        const QPair<QString, QString> row(tag, key);
        const auto found = m_extras->rows.constFind(row);
        if (found == m_extras->rows.constEnd())
            return ProjectAttributes();
        return found->value(m_taken[row]++);
    }

    QList<QByteArray> m_kept;
    const ProjectFormExtras *m_extras = nullptr;
    // How many entries of each tag and key the current form has used up.
    QHash<QPair<QString, QString>, int> m_taken;
    ProjectAttributes m_pending;
};

void WriteParamRows(Output &out, const QList<ParamRowInfo> &rows, bool withColor)
{
    QXmlStreamWriter &xml = out.xml;
    for (const ParamRowInfo &row : rows) {
        out.Row(QStringLiteral("var"), row.name);
        xml.writeAttribute(QStringLiteral("name"), row.name);
        xml.writeAttribute(QStringLiteral("desc"), row.desc);
        xml.writeAttribute(QStringLiteral("lower"), Num(row.lower));
        xml.writeAttribute(QStringLiteral("upper"), Num(row.upper));
        xml.writeAttribute(QStringLiteral("step"), Num(row.step));
        if (withColor)
            xml.writeAttribute(QStringLiteral("color"), row.color);
    }
}

// A trigger condition carries its description, a recorder condition its address.
void WriteCondition(Output &out, const TriggerCondition &cond, bool recorder)
{
    QXmlStreamWriter &xml = out.xml;
    out.Row(QStringLiteral("cond"), cond.name);
    xml.writeAttribute(QStringLiteral("name"), cond.name);
    if (recorder)
        xml.writeAttribute(QStringLiteral("addr"), HexAddrText(cond.addr));
    else
        xml.writeAttribute(QStringLiteral("desc"), cond.desc);
    xml.writeAttribute(QStringLiteral("oper"), LimitStateText(cond.oper));
    xml.writeAttribute(QStringLiteral("thres"), Num(cond.thres));
}

// The form's attributes go first, then the pages with their slots, the divider and the check mode,
// and the variable rows last. A page is a row with rows inside it, which is why it is opened by
// StartRow and closed by EndRow.
void WriteRttData(Output &out, const ProjectForm &form)
{
    QXmlStreamWriter &xml = out.xml;
    WriteCommon(xml, form);
    WriteGraphParam(xml, form.graph);
    WriteXScrollParam(xml, form.scroll);
    for (int i = 0; i < form.dynPages.size(); ++i) {
        const ProjectDynPage &page = form.dynPages.at(i);
        out.StartRow(QStringLiteral("dynrtttab"), page.title);
        xml.writeAttribute(QStringLiteral("title"), page.title);
        xml.writeAttribute(QStringLiteral("active"), Flag(i == form.dynActivePage));
        for (const ProjectDynSlot &slot : page.entries) {
            // Empty slots are left out and no slot number is stored, so entries "a", "" and "b"
            // become two neighbouring rows.
            if (slot.name.isEmpty())
                continue;
            out.Row(QStringLiteral("dynrtt"), slot.name);
            xml.writeAttribute(QStringLiteral("name"), slot.name);
            xml.writeAttribute(QStringLiteral("enabled"), Flag(slot.enabled));
            if (slot.type != 0xff)
                xml.writeAttribute(QStringLiteral("type"), QString::number(slot.type));
        }
        out.EndRow();
    }
    // A divider of 1 or less is left out of the file. The key is empty because a form has one such
    // row and no name to tell it by.
    if (form.dynDivider > 1) {
        out.Row(QStringLiteral("dynrttdiv"), QString());
        xml.writeAttribute(QStringLiteral("value"), QString::number(form.dynDivider));
    }
    out.Row(QStringLiteral("dynrttcrc"), QString());
    // Any mode but 1 is written as 0, so the file holds one of two values.
    xml.writeAttribute(QStringLiteral("value"), QString::number(form.dynCrcMode == 1 ? 1 : 0));
    for (const RttVarRow &row : form.rows) {
        out.Row(QStringLiteral("var"), row.name);
        xml.writeAttribute(QStringLiteral("name"), row.name);
        xml.writeAttribute(QStringLiteral("desc"), row.desc);
        xml.writeAttribute(QStringLiteral("subPlot"), QString::number(row.subPlot));
        xml.writeAttribute(QStringLiteral("unit"), row.unit);
        xml.writeAttribute(QStringLiteral("formula"), row.formula);
        xml.writeAttribute(QStringLiteral("color"), row.color);
    }
}

void WriteForm(Output &out, const ProjectForm &form)
{
    // A kept form goes out whole as it was read and nothing of its other fields is written, so a
    // change to its title or page would not reach the file.
    if (form.kept) {
        out.Keep(ProjectKept{form.keptText, form.kept});
        return;
    }
    QXmlStreamWriter &xml = out.xml;
    out.StartForm(form);
    xml.writeAttribute(QStringLiteral("type"), QString::number(form.type));
    xml.writeAttribute(QStringLiteral("title"), form.title);
    switch (form.type) {
    case FORM_CUSTOM_VARS:
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        for (const VarItemInfo &item : form.customVars) {
            out.Row(QStringLiteral("var"), item.name);
            // Names and texts are matched by index, so FieldNames and Texts must agree in length
            // and order. The compact layout leaves out empty fields except the first, so that a
            // row does not end up without any field.
            const QStringList names = VarItemInfo::FieldNames();
            const QStringList texts = item.Texts();
            for (int i = 0; i < names.size(); ++i) {
                if (i == 0 || !out.compact || !texts.at(i).isEmpty())
                    xml.writeAttribute(names.at(i), texts.at(i));
            }
        }
        break;
    case FORM_REGISTER_VARS:
        xml.writeAttribute(QStringLiteral("chip"), form.chip);
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        break;
    case FORM_CODE_VARS:
        xml.writeAttribute(QStringLiteral("mapFile"), form.mapFile);
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        for (const auto &desc : form.descriptions) {
            // A description equal to the name adds nothing and gets no row: "speed" described as
            // "speed" is skipped, "speed" described as "rpm" is written.
            if (desc.first == desc.second)
                continue;
            out.Row(QStringLiteral("var"), desc.first);
            xml.writeAttribute(QStringLiteral("name"), desc.first);
            xml.writeAttribute(QStringLiteral("desc"), desc.second);
        }
        break;
    case FORM_RUN_LOG:
        WriteCommon(xml, form);
        break;
    case FORM_RTT_TERMINAL:
        WriteCommon(xml, form);
        xml.writeAttribute(QStringLiteral("encode"), form.console.encode);
        xml.writeAttribute(QStringLiteral("checkTStamp"), Flag(form.console.checkTStamp));
        xml.writeAttribute(QStringLiteral("sync2File"), Flag(form.console.sync2File));
        xml.writeAttribute(QStringLiteral("syncFilePath"), form.console.syncFilePath);
        break;
    case FORM_RTT_DATA:
        WriteRttData(out, form);
        break;
    case FORM_MOTOR:
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        WriteCommon(xml, form);
        WriteParamRows(out, form.params, false);
        break;
    case FORM_REGISTERS:
        xml.writeAttribute(QStringLiteral("page"), QString::number(form.page));
        xml.writeAttribute(QStringLiteral("chip"), form.chip);
        // Floating and visible are fixed zeros for this type: the form's own values do not reach
        // the file.
        xml.writeAttribute(QStringLiteral("floating"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("visible"), QStringLiteral("0"));
        break;
    case FORM_VALUE:
        WriteCommon(xml, form);
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        xml.writeAttribute(QStringLiteral("lv-hidden"), form.hiddenColumns);
        for (const RttVarRow &row : form.rows) {
            out.Row(QStringLiteral("var"), row.name);
            xml.writeAttribute(QStringLiteral("name"), row.name);
            xml.writeAttribute(QStringLiteral("desc"), row.desc);
            xml.writeAttribute(QStringLiteral("addr"), row.addr);
            xml.writeAttribute(QStringLiteral("showType"), row.showType);
            xml.writeAttribute(QStringLiteral("interval"), row.interval);
            xml.writeAttribute(QStringLiteral("unit"), row.unit);
            xml.writeAttribute(QStringLiteral("formula"), row.formula);
            xml.writeAttribute(QStringLiteral("color"), row.color);
            // Only zero or not zero is kept of this number: 2 is written as 1.
            xml.writeAttribute(QStringLiteral("subvar"), Flag(row.subvar != 0));
        }
        break;
    case FORM_CURVE:
        WriteCommon(xml, form);
        WriteGraphParam(xml, form.graph);
        WriteXScrollParam(xml, form.scroll);
        WriteXFilterParam(xml, form.filter);
        for (const CurveInfo &curve : form.curves) {
            out.Row(QStringLiteral("var"), curve.name);
            xml.writeAttribute(QStringLiteral("name"), curve.name);
            xml.writeAttribute(QStringLiteral("desc"), curve.desc);
            xml.writeAttribute(QStringLiteral("subPlot"), QString::number(curve.subPlot));
            xml.writeAttribute(QStringLiteral("color"), curve.color);
            xml.writeAttribute(QStringLiteral("yAxisSide"), QString::number(curve.yAxisSide));
        }
        break;
    case FORM_TRIGGER:
        WriteCommon(xml, form);
        WriteGraphParam(xml, form.graph);
        xml.writeAttribute(QStringLiteral("interval"), QString::number(form.trigger.interval));
        xml.writeAttribute(QStringLiteral("num"), QString::number(form.trigger.num));
        // Conditions and sampled variables are told apart by their tags. A name used in both does
        // not mix up their leftovers, because the tag is part of the key.
        for (const TriggerCondition &cond : form.trigger.conds)
            WriteCondition(out, cond, false);
        for (const TriggerSampleVar &var : form.trigger.vars) {
            out.Row(QStringLiteral("sample"), var.name);
            xml.writeAttribute(QStringLiteral("name"), var.name);
            xml.writeAttribute(QStringLiteral("color"), var.color);
        }
        break;
    case FORM_RECORDER:
        WriteCommon(xml, form);
        WriteGraphParam(xml, form.graph);
        xml.writeAttribute(QStringLiteral("timeBase"), QString::number(form.recorder.timeBase));
        xml.writeAttribute(QStringLiteral("postNum"), QString::number(form.recorder.postNum));
        for (const TriggerCondition &cond : form.recorder.conds)
            WriteCondition(out, cond, true);
        for (const RecorderChannel &rec : form.recorder.channels) {
            out.Row(QStringLiteral("rec"), rec.name);
            xml.writeAttribute(QStringLiteral("channel"), QString::number(rec.channel));
            xml.writeAttribute(QStringLiteral("name"), rec.name);
            xml.writeAttribute(QStringLiteral("color"), rec.color);
            xml.writeAttribute(QStringLiteral("addr"), HexAddrText(rec.addr));
            xml.writeAttribute(QStringLiteral("length"), QString::number(rec.width));
        }
        break;
    case FORM_PARAMETER:
        xml.writeAttribute(QStringLiteral("lv-width"), form.columnWidths);
        WriteCommon(xml, form);
        WriteParamRows(out, form.params, true);
        break;
    // A type without a case still gets a form element with its type and title, and its leftovers
    // through EndForm, but none of its other fields. A new kind of form needs a case here.
    default:
        break;
    }
    out.EndForm();
}

} // namespace

QString CProjectWriter::AppVersion()
{
    // The reader takes files of "v1.3.6" and older to lack column 5 in the value window. A value
    // at or below that would have a width inserted into the longer lists of files written here.
    return QStringLiteral("v1.5.0");
}

QByteArray CProjectWriter::Write(const ProjectData &project, Layout layout)
{
    QByteArray body;
    body.reserve(64 * 1024);
    Output out(&body, layout == Compact);
    QXmlStreamWriter &xml = out.xml;
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartElement(QStringLiteral("orvane"));
    xml.writeAttribute(QStringLiteral("appVersion"), AppVersion());

    WriteParams(xml, project.params);

    xml.writeStartElement(QStringLiteral("layouts"));
    // Geometry and state are raw bytes, which XML text cannot hold as they are; Base64 makes them
    // plain ASCII, so fromLatin1 loses nothing.
    WriteParam(xml, QStringLiteral("geometry"), QString::fromLatin1(project.geometry.toBase64()));
    WriteParam(xml, QStringLiteral("state"), QString::fromLatin1(project.state.toBase64()));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("tabs"));
    xml.writeAttribute(QStringLiteral("curPage"), QString::number(project.tabs.curPage));
    for (const TabPageInfo &tab : project.tabs.pages) {
        xml.writeEmptyElement(QStringLiteral("tab"));
        xml.writeAttribute(QStringLiteral("title"), tab.title);
        xml.writeAttribute(QStringLiteral("geometry"), tab.geometry);
        xml.writeAttribute(QStringLiteral("state"), tab.state);
        xml.writeAttribute(QStringLiteral("checked"), Flag(tab.checked));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("forms"));
    for (const ProjectForm &form : project.forms)
        WriteForm(out, form);
    xml.writeEndElement();

    // Kept sections go after the forms, wherever they stood before. They are children of the root,
    // so the forms element has to be closed first.
    for (const ProjectKept &section : project.keptSections)
        out.Keep(section);

    xml.writeEndElement();
    xml.writeEndDocument();
    // The body is complete only after writeEndDocument. Finish's result replaces the array the
    // stream writes into, so nothing may be written through xml from here on.
    body = out.Finish(body);
    // The declaration goes first by hand: the writer's own would follow a line break.
    while (body.startsWith('\n'))
        body.remove(0, 1);
    // The text before the line break must equal kDeclaration in cprojectscanner.cpp byte for byte.
    // With anything else there the scanner meets a "?" where it expects the start of a tag name,
    // declines, and leaves the file to the stream reader.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") + body;
}
