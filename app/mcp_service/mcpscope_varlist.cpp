// The lists of all variables: their names and their table. A firmware can have hundreds of
// thousands of variables, so the lists are read a page at a time, optionally only the names
// that begin with a prefix. The variables of the code tab are the loaded file's own records:
// which of them are variables is found once per loaded file (and the matches of a prefix once
// per prefix), so that a page costs its own entries, and no record is made for a variable that
// is not on the page.
#include "mcpscope.h"

#include "frmvarmap.h"
#include "frmvarreg.h"
#include "frmvarset.h"
#include "imainwindowhost.h"
#include "mcpresponses.h"
#include "mcptoolargs.h"
#include "mcptoolcatalogue.h"
#include "modelfilevars.h"
#include "pagedlist.h"
#include "vardef.h"
#include "varpathtree.h"
#include "vartreefunc.h"

#include <QVector>
#include <QWeakPointer>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The records of the loaded file that are variables (a record is valid and so are its
// parents), in the file's order, and those among them whose names begin with the prefix last
// asked for. Kept for one file: a new file, or a prefix asked for after another, is walked
// once more. GUI thread.
class CModelVarIndex
{
public:
    static CModelVarIndex &Instance()
    {
        static CModelVarIndex index;
        return index;
    }

    // The matching records of the file's variables, in the file's order.
    const QVector<int> &Matching(const QSharedPointer<const CModelFileVars> &vars, const QString &prefix)
    {
        if (m_vars.toStrongRef() != vars) {
            m_vars = vars;
            m_valid = ValidRecords(*vars);
            m_prefix.clear();
            m_prefixed.clear();
            m_prefixed.squeeze();
        }
        if (prefix.isEmpty())
            return m_valid;
        if (prefix != m_prefix) {
            m_prefix = prefix;
            m_prefixed.clear();
            for (int record : qAsConst(m_valid)) {
                if (vars->Vars().Name(record).startsWith(prefix))
                    m_prefixed.append(record);
            }
            m_prefixed.squeeze();
        }
        return m_prefixed;
    }

private:
    static QVector<int> ValidRecords(const CModelFileVars &vars)
    {
        const int count = vars.Vars().size();
        QVector<char> valid(count, 0);
        QVector<int> records;
        for (int record = 0; record < count; ++record) {
            const int parent = vars.Vars().Parent(record);
            const bool parentValid =
                parent < 0 || (parent < record ? valid.at(parent) != 0 : vars.IsValid(parent));
            valid[record] = parentValid && vars.IsValid(record);
            if (valid.at(record))
                records.append(record);
        }
        records.squeeze();
        return records;
    }

    QWeakPointer<const CModelFileVars> m_vars;
    QVector<int> m_valid;
    QString m_prefix;
    QVector<int> m_prefixed;
};

// One slice of a list (a tab's variables): how many of them match, and the entry of the i-th.
struct ListSlice
{
    qint64 count = 0;
    std::function<QJsonValue(qint64)> entry;
};

// An entry of a variable: its name, or its row in the table.
using EntryOf = std::function<QJsonValue(const QString &name, const std::function<VarDef *()> &record)>;

// The records of a tab that makes them all at once (the custom and register tabs, a few
// thousand at most), those that match kept for the page.
ListSlice MadeSlice(QList<VarDef *> vars, const QString &prefix, const EntryOf &entryOf)
{
    auto kept = std::make_shared<std::vector<std::unique_ptr<VarDef>>>();
    for (VarDef *var : vars) {
        std::unique_ptr<VarDef> owned(var);
        if (prefix.isEmpty() || var->name.startsWith(prefix))
            kept->push_back(std::move(owned));
    }
    ListSlice slice;
    slice.count = qint64(kept->size());
    slice.entry = [kept, entryOf](qint64 i) {
        VarDef *var = kept->at(size_t(i)).get();
        return entryOf(var->name, [var] { return var; });
    };
    return slice;
}

// The variables of the code tab: the loaded file's records.
ListSlice ModelSlice(const QString &prefix, const EntryOf &entryOf)
{
    FrmVarMap *map = g_mainWindow->GetFrmVarMap();
    const QSharedPointer<CVarPathTree> tree = map ? map->PathTree() : QSharedPointer<CVarPathTree>();
    if (!tree)
        return ListSlice();
    const QSharedPointer<const CModelFileVars> vars = tree->SharedVars();
    const QVector<int> &matching = CModelVarIndex::Instance().Matching(vars, prefix);
    ListSlice slice;
    slice.count = matching.size();
    slice.entry = [vars, &matching, entryOf](qint64 i) {
        const int record = matching.at(int(i));
        std::unique_ptr<VarDef> made;
        return entryOf(vars->Vars().Name(record), [&]() {
            made.reset(CreateVarFromRecord(*vars, record));
            return made.get();
        });
    };
    return slice;
}


ListSlice CustomSlice(const QString &prefix, const EntryOf &entryOf)
{
    QList<VarDef *> vars;
    if (FrmVarSet *custom = g_mainWindow->GetFrmVarSet())
        custom->CollectVars(vars);
    return MadeSlice(vars, prefix, entryOf);
}

ListSlice RegisterSlice(const QString &prefix, const EntryOf &entryOf)
{
    QList<VarDef *> vars;
    if (FrmVarReg *registers = g_mainWindow->GetFrmVarReg())
        registers->CollectVars(vars);
    return MadeSlice(vars, prefix, entryOf);
}

// The page of the slices' matching entries, in the slices' order.
QJsonObject AnswerPage(const QJsonValue &id, const CListPage &page, const QList<ListSlice> &slices)
{
    qint64 total = 0;
    for (const ListSlice &slice : slices)
        total += slice.count;
    CPageAnswer answer(page, total);
    qint64 skip = answer.First();
    for (const ListSlice &slice : slices) {
        if (skip >= slice.count) {
            skip -= slice.count;
            continue;
        }
        for (qint64 i = skip; i < slice.count && answer.Add(slice.entry(i)); ++i) {
        }
        skip = 0;
        if (!answer.WantsMore())
            break;
    }
    return answer.Result(id);
}

} // namespace

QJsonObject McpScope::HandleGetVarNames(const QJsonValue &id, const QJsonObject &arguments)
{
    CListPage page;
    QString problem;
    if (!page.Read(arguments, kMaxVarNamesPerCall, problem))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, problem);
    const EntryOf name = [](const QString &varName, const std::function<VarDef *()> &) {
        return QJsonValue(varName);
    };
    // The engine's names in its order: its own records of the custom tab, as it collects them
    // from the main window, the code tab, then its records of the register tab.
    QList<VarDef *> custom;
    QList<VarDef *> registers;
    g_mainWindow->CollectVarTabs(custom, registers);
    return AnswerPage(id, page,
                      {MadeSlice(custom, page.prefix, name), ModelSlice(page.prefix, name),
                       MadeSlice(registers, page.prefix, name)});
}

QJsonObject McpScope::HandleGetVarTable(const QJsonValue &id, const QJsonObject &arguments)
{
    CListPage page;
    QString problem;
    if (!page.Read(arguments, kMaxVarTableRowsPerCall, problem))
        return MakeErrorResponse(id, MCP_ERR_INVALID_PARAMS, problem);
    const auto row = [](const QString &category) -> EntryOf {
        return [category](const QString &name, const std::function<VarDef *()> &record) {
            const VarDef *var = record();
            if (!var)
                return QJsonValue(QJsonObject{{QStringLiteral("name"), name},
                                              {QStringLiteral("category"), category}});
            return QJsonValue(QJsonObject{{QStringLiteral("name"), var->name},
                                          {QStringLiteral("addr"), HexAddress(var->addr)},
                                          {QStringLiteral("length"), static_cast<qint64>(var->length)},
                                          {QStringLiteral("originType"), var->originType},
                                          {QStringLiteral("category"), category},
                                          {QStringLiteral("isPtr"), var->IsPtr()}});
        };
    };
    // The table's order: the code tab, the register tab, the custom tab.
    return AnswerPage(id, page,
                      {ModelSlice(page.prefix, row(QStringLiteral("code"))),
                       RegisterSlice(page.prefix, row(QStringLiteral("register"))),
                       CustomSlice(page.prefix, row(QStringLiteral("custom")))});
}
