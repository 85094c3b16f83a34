// The lists of all variables: their names and their table. A firmware can have hundreds of
// thousands of variables, so the lists are read a page at a time, optionally only the names
// that begin with a prefix, and the variables of the code tab are walked in the loaded file's
// own records: no record is made for a variable that is not on the page, and nothing is kept
// after the answer.
#include "mcpscope.h"

#include "boundedcontent.h"
#include "frmvarmap.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "mcptoolcatalogue.h"
#include "modelfilevars.h"
#include "vardef.h"
#include "varpathtree.h"
#include "vartreefunc.h"

#include <QVector>

#include <functional>
#include <memory>

namespace {

// One variable of a tab as the walk meets it: its name and its record, both made only when
// asked for, since a walk passes every variable of the firmware to count them.
struct ListedVar
{
    std::function<QString()> name;
    std::function<std::unique_ptr<VarDef>()> record;
};

// Walks the records of a tab that makes them all at once (the custom and register tabs, a few
// thousand at most); stops when visit answers false.
bool WalkMadeVars(QList<VarDef *> vars, const std::function<bool(const ListedVar &)> &visit)
{
    bool going = true;
    for (VarDef *var : vars) {
        if (going) {
            going = visit(ListedVar{[var]() { return var->name; },
                                    [var]() { return std::make_unique<VarDef>(*var); }});
        }
    }
    qDeleteAll(vars);
    return going;
}

// Walks the variables of the code tab: the records of the loaded file that the engine knows by
// name (a record is valid and so are its parents), in the file's order.
bool WalkModelVars(const std::function<bool(const ListedVar &)> &visit)
{
    FrmVarMap *map = g_mainWindow->GetFrmVarMap();
    const QSharedPointer<CVarPathTree> tree = map ? map->PathTree() : QSharedPointer<CVarPathTree>();
    if (!tree)
        return true;
    const QSharedPointer<const CModelFileVars> keep = tree->SharedVars();
    const CModelFileVars &vars = *keep;
    const int count = vars.Vars().size();
    QVector<char> valid(count, 0);
    for (int record = 0; record < count; ++record) {
        const int parent = vars.Vars().Parent(record);
        const bool parentValid = parent < 0 || (parent < record ? valid.at(parent) != 0 : vars.IsValid(parent));
        valid[record] = parentValid && vars.IsValid(record);
        if (!valid.at(record))
            continue;
        const ListedVar var{[&vars, record]() { return vars.Vars().Name(record); },
                            [&vars, record]() {
                                return std::unique_ptr<VarDef>(CreateVarFromTexts(vars.RecordTexts(record)));
                            }};
        if (!visit(var))
            return false;
    }
    return true;
}

// The engine's own records of the custom and register tabs, as it collects them from the main
// window: the names the engine knows besides the code tab's.
bool WalkEngineTabVars(bool registers, const std::function<bool(const ListedVar &)> &visit)
{
    QList<VarDef *> custom;
    QList<VarDef *> registerVars;
    g_mainWindow->CollectVarTabs(custom, registerVars);
    if (registers)
        qSwap(custom, registerVars);
    qDeleteAll(registerVars);
    return WalkMadeVars(custom, visit);
}

bool WalkCustomVars(const std::function<bool(const ListedVar &)> &visit)
{
    QList<VarDef *> vars;
    if (FrmVarSet *custom = g_mainWindow->GetFrmVarSet())
        custom->CollectVars(vars);
    return WalkMadeVars(vars, visit);
}

bool WalkRegisterVars(const std::function<bool(const ListedVar &)> &visit)
{
    QList<VarDef *> vars;
    if (FrmVarReg *registers = g_mainWindow->GetFrmVarReg())
        registers->CollectVars(vars);
    return WalkMadeVars(vars, visit);
}

// The page arguments: the name prefix, the first item and the most items.
struct Page
{
    QString prefix;
    qint64 offset = 0;
    int limit = 0;
};

Page ReadPage(const QJsonObject &arguments, int maxItems)
{
    Page page;
    page.prefix = ArgText(arguments, QStringLiteral("prefix"));
    page.offset = qMax(0, ArgWholeNumber(arguments, QStringLiteral("offset"), 0));
    page.limit = qBound(1, ArgWholeNumber(arguments, QStringLiteral("limit"), maxItems), maxItems);
    return page;
}

// Walks the matching variables of the walks in order, hands those of the page to take, and
// answers the page with the note of a cut answer when the page does not hold all of them.
QJsonObject AnswerPage(const QJsonValue &id, const Page &page,
                       const QList<std::function<bool(const std::function<bool(const ListedVar &)> &)>> &walks,
                       const std::function<QString(const ListedVar &)> &text)
{
    CBoundedContent content(page.limit);
    qint64 matching = 0;
    const auto visit = [&](const ListedVar &var) {
        if (!page.prefix.isEmpty() && !var.name().startsWith(page.prefix))
            return true;
        if (matching++ >= page.offset && !content.IsFull())
            content.Add(text(var));
        // Without a prefix every variable counts; the walk goes on only to count them.
        return true;
    };
    for (const auto &walk : walks)
        walk(visit);
    if (matching == 0)
        return MakeTextResult(id, QStringLiteral("当前无测点变量"));
    const int returned = content.Count();
    if (page.offset > 0 || page.offset + returned < matching)
        content.AddCutNote(matching, returned, page.offset);
    return MakeToolResult(id, content.Items());
}

} // namespace

QJsonObject McpScope::HandleGetVarNames(const QJsonValue &id, const QJsonObject &arguments)
{
    // The engine's names in its order: the custom tab, the code tab, the register tab.
    return AnswerPage(id, ReadPage(arguments, kMaxVarNamesPerCall),
                      {[](const auto &visit) { return WalkEngineTabVars(false, visit); }, WalkModelVars,
                       [](const auto &visit) { return WalkEngineTabVars(true, visit); }},
                      [](const ListedVar &var) { return var.name(); });
}

QJsonObject McpScope::HandleGetVarTable(const QJsonValue &id, const QJsonObject &arguments)
{
    const auto row = [](const QString &category) {
        return [category](const ListedVar &listed) {
            const std::unique_ptr<VarDef> var = listed.record();
            if (!var)
                return CompactJsonText(QJsonObject{{QStringLiteral("name"), listed.name()},
                                                   {QStringLiteral("category"), category}});
            return CompactJsonText(QJsonObject{{QStringLiteral("name"), var->name},
                                               {QStringLiteral("addr"), HexAddress(var->addr)},
                                               {QStringLiteral("length"), static_cast<qint64>(var->length)},
                                               {QStringLiteral("originType"), var->originType},
                                               {QStringLiteral("category"), category},
                                               {QStringLiteral("isPtr"), var->IsPtr()}});
        };
    };
    // The table's order: the code tab, the register tab, the custom tab; each walk carries its
    // category to the rows it makes.
    QString category;
    const auto tagged = [&category](const QString &name, const auto &walk) {
        return [&category, name, walk](const std::function<bool(const ListedVar &)> &visit) {
            category = name;
            return walk(visit);
        };
    };
    return AnswerPage(id, ReadPage(arguments, kMaxVarTableRowsPerCall),
                      {tagged(QStringLiteral("code"), WalkModelVars),
                       tagged(QStringLiteral("register"), WalkRegisterVars),
                       tagged(QStringLiteral("custom"), WalkCustomVars)},
                      [&](const ListedVar &var) { return row(category)(var); });
}
