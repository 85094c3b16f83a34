// The connection, variable, history, write and form tools over real HTTP against the
// simulated target: what the agent asks lands in the target's RAM and the windows, what it
// reads comes from the engine, the curves and the target, and malformed arguments are
// answered with the tools' own parameter errors.
#include "curveexportfolder.h"
#include "mcptoolfixture.h"
#include "cplotgraph.h"
#include "rttvarrow.h"
#include "tablevarwriter.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

using C = McpToolClient;

namespace {

// GetVars hands out heap rows that the caller must delete. Deleting them leaves the view intact:
// formTools calls this between adding and removing rows and the counts stay right.
int ViewRows(FrmVarView *view)
{
    QList<RttVarRow *> rows;
    view->GetVars(rows);
    const int count = rows.size();
    qDeleteAll(rows);
    return count;
}

} // namespace

// Qt Test calls init and cleanup around each test function and around each row of a data-driven
// one. Every malformedArguments row therefore gets its own started fixture, and no test sees RAM,
// windows or connection state left by another fixture.
class tst_McpToolsTarget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectionTools();
    void writeAndReadTheTarget();
    void disconnectedTargetToolsFail();
    void watchedValuesAndHistory();
    void formTools();
    void readCurveWritesIntoTheUsersFolder();
    void safeFileComponent_data();
    void safeFileComponent();
    void malformedArguments_data();
    void malformedArguments();
    void pagesSayWhereTheyEnd();

private:
    // Owned for one test run: built in init and destroyed in cleanup, so it is null between tests.
    // cleanup checks for null before it touches the client.
    std::unique_ptr<McpToolFixture> m_f;
};

void tst_McpToolsTarget::initTestCase()
{
    // Test mode moves QStandardPaths' writable locations to separate test folders. It has to be on
    // before a tool asks for a path, otherwise read-curve would export into the real application
    // data of whoever runs the tests.
    QStandardPaths::setTestModeEnabled(true);
    // The shared instance is requested here, ahead of the first fixture, whichever test function
    // is selected to run.
    VarHandle::instance();
}

void tst_McpToolsTarget::init()
{
    m_f = std::make_unique<McpToolFixture>();
    // A failed check in init makes Qt Test skip the test function, so the tests may assume a
    // running server and client.
    QVERIFY(m_f->Start());
}

void tst_McpToolsTarget::cleanup()
{
    // Every tool result the test received is one a standard MCP client takes.
    const QStringList problems = m_f ? m_f->client.SchemaProblems() : QStringList();
    // The problems are copied out above because the client dies with the fixture. The reset comes
    // before the check because QVERIFY2 returns from the function on failure, which would leave
    // the old fixture alive until the next init.
    m_f.reset();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_McpToolsTarget::connectionTools()
{
    McpToolClient &c = m_f->client;
    // Before the first connection the protocol reads Mem. The exact text can be compared because
    // QJsonObject keeps its keys sorted: connected, linkDesc, protocol.
    QCOMPARE(C::Text(c.Call(QStringLiteral("get-connection-status"))),
             QStringLiteral(R"({"connected":false,"linkDesc":"","protocol":"Mem"})"));
    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-connect"))), QStringLiteral("已处于断开状态"));
    QCOMPARE(C::Text(c.Call(QStringLiteral("start-connect"))), QStringLiteral("启动连接成功"));
    QVERIFY(m_f->window->IsConnected());
    QCOMPARE(C::Text(c.Call(QStringLiteral("start-connect"))), QStringLiteral("已处于连接状态"));
    // The second start-connect was answered from the connection state and did not reach the
    // window, so the count stays at 1.
    QCOMPARE(m_f->window->connectCalls, 1);
    QJsonObject status = C::Object(c.Call(QStringLiteral("get-connection-status")));
    QCOMPARE(status.value(QStringLiteral("connected")).toBool(), true);
    QCOMPARE(status.value(QStringLiteral("protocol")).toString(), QStringLiteral("RTT"));
    QVERIFY(!status.value(QStringLiteral("linkDesc")).toString().isEmpty());

    QCOMPARE(C::Text(c.Call(QStringLiteral("stop-connect"))), QStringLiteral("关闭连接成功"));
    status = C::Object(c.Call(QStringLiteral("get-connection-status")));
    QCOMPARE(status.value(QStringLiteral("connected")).toBool(), false);
    // Stopping clears the link description but keeps the protocol of the last connection, so this
    // is RTT and not the initial Mem.
    QCOMPARE(status.value(QStringLiteral("protocol")).toString(), QStringLiteral("RTT"));
    QCOMPARE(status.value(QStringLiteral("linkDesc")).toString(), QString());

    QCOMPARE(C::Text(c.Call(QStringLiteral("restart-connect"))), QStringLiteral("重启连接成功"));
    QVERIFY(m_f->window->IsConnected());
    QCOMPARE(C::Text(c.Call(QStringLiteral("restart-connect"))), QStringLiteral("重启连接成功"));
    // The two calls are the stop-connect on a live link and the second restart. The stop-connect
    // while already disconnected and the restart from the disconnected state add none.
    QCOMPARE(m_f->window->disconnectCalls, 2);


    const QJsonObject chip = c.Call(QStringLiteral("get-chip-model"));
    // In JSON-RPC -32603 is an internal error and -32602 means invalid parameters. A tool whose
    // window does not exist answers with the first, since the caller's arguments are not at fault.
    QCOMPARE(C::ErrorCode(chip), -32603);
    QCOMPARE(C::ErrorText(chip), QStringLiteral("寄存器变量窗口未创建"));
    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("get-axf-path"))), QStringLiteral("变量导入窗口未创建"));
}

void tst_McpToolsTarget::writeAndReadTheTarget()
{
    McpToolClient &c = m_f->client;
    // Connects through the window itself, so this test does not depend on the start-connect tool.
    QVERIFY(m_f->window->DoConnect());

    QCOMPARE(C::Text(c.Call(QStringLiteral("write-var"),
                            Args({{"name", "g_u16"}, {"value", "4660"}}))),
             QStringLiteral("写入成功: g_u16 = 4660"));
    // 4660 is 0x1234, and the target stores the low byte first: 34 12. Reading the simulated RAM
    // directly checks the write without relying on read-var.
    QCOMPARE(m_f->Ram(QStringLiteral("g_u16"), 2), QByteArray("\x34\x12", 2));

    const QJsonObject value = C::Object(c.Call(QStringLiteral("read-var"), Args({{"name", "g_u16"}})));
    QCOMPARE(value.value(QStringLiteral("value")).toString(), QStringLiteral("4660"));
    // Without a showType the variable's own display type is used, which is Unsigned for g_u16.
    QCOMPARE(value.value(QStringLiteral("type")).toString(), QStringLiteral("Unsigned"));
    // The address is expected as 0x followed by lowercase hex digits without padding, which is
    // what QString::number gives for base 16.
    QCOMPARE(value.value(QStringLiteral("addr")).toString(),
             QStringLiteral("0x") + QString::number(CSimScopeFirmware::Addr(QStringLiteral("g_u16")), 16));
    const QJsonObject hex = C::Object(c.Call(QStringLiteral("read-var"),
                                             Args({{"name", "g_u16"}, {"showType", "Hex"}})));
    QCOMPARE(hex.value(QStringLiteral("type")).toString(), QStringLiteral("Hex"));
    // Looks only for the digits, so a prefix or padding in the hex text does not matter. The
    // actual text is printed on failure.
    QVERIFY2(hex.value(QStringLiteral("value")).toString().contains(QStringLiteral("1234"), Qt::CaseInsensitive),
             qPrintable(hex.value(QStringLiteral("value")).toString()));
    // showType is case-sensitive. The unknown name hex is not refused; it is shown as Signed,
    // which is neither Hex nor the Unsigned used when the argument is absent.
    QCOMPARE(C::Object(c.Call(QStringLiteral("read-var"), Args({{"name", "g_u16"}, {"showType", "hex"}})))
                 .value(QStringLiteral("type")).toString(),
             QStringLiteral("Signed"));

    // Partial failure: the others are written, the answer names the failed one only.
    const QJsonArray vars{QJsonObject{{"name", "g_u16"}, {"value", "1"}},
                          QJsonObject{{"name", "nope"}, {"value", "2"}},
                          QJsonObject{{"name", "g_flag"}, {"value", "3"}}};
    // The failing entry stands in the middle on purpose of the check: g_flag comes after it, so
    // finding 3 in its RAM shows that the loop goes on past a failure.
    const QJsonObject partial = c.Call(QStringLiteral("write-var-list"), Args({{"vars", vars}}));
    QCOMPARE(C::ErrorCode(partial), -32603);
    // The first line lists the failed names and each further line gives a name with its reason,
    // hence nope appears in both.
    QCOMPARE(C::ErrorText(partial), QStringLiteral("写入失败: nope\nnope: 变量不存在: nope"));
    // The explicit length matters here: without it the zero byte would end the literal and leave a
    // one-byte array.
    QCOMPARE(m_f->Ram(QStringLiteral("g_u16"), 2), QByteArray("\x01\x00", 2));
    QCOMPARE(m_f->Ram(QStringLiteral("g_flag"), 1), QByteArray("\x03", 1));
    const QJsonObject all = c.Call(QStringLiteral("write-var-list"),
                                   Args({{"vars", QJsonArray{QJsonObject{{"name", "g_u16"}, {"value", "7"}}}}}));
    QCOMPARE(C::Texts(all), QStringList{QStringLiteral("写入成功: g_u16 = 7")});
    QVERIFY(C::Structured(all).isUndefined());

    // 32 names is the longest list accepted; malformedArguments sends 33 and is refused. Repeated
    // names are not merged, so the same variable asked 32 times gives 32 texts.
    QJsonArray most;
    for (int i = 0; i < 32; ++i)
        most.append(QStringLiteral("g_u16"));
    QCOMPARE(C::Texts(c.Call(QStringLiteral("read-var-list"), Args({{"names", most}}))).size(), 32);
    // A bad item does not fail the whole list. An unknown name gets its own placeholder text, and
    // the number 5 is taken as an empty name, which is why the third text begins with a space and
    // the equals sign. The order of the answers follows the order of the names.
    const QJsonObject list = c.Call(QStringLiteral("read-var-list"), Args({{"names", QJsonArray{"g_u16", "nope", 5}}}));
    const QStringList texts = C::Texts(list);
    QCOMPARE(texts.size(), 3);
    QCOMPARE(texts.at(1), QStringLiteral("nope = <变量不存在>"));
    QCOMPARE(texts.at(2), QStringLiteral(" = <变量不存在>"));
    // The 7 is what the last write-var-list left in g_u16.
    QCOMPARE(C::Structured(list).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("7"));

    const QJsonObject info = C::Object(c.Call(QStringLiteral("get-var-info"), Args({{"name", "g_u16"}})));
    QCOMPARE(info.value(QStringLiteral("length")).toInt(), 2);
    QCOMPARE(info.value(QStringLiteral("originType")).toString(), QStringLiteral("uint16_t"));
    QCOMPARE(info.value(QStringLiteral("isPtr")).toBool(), false);
    // Compares two booleans: minVal must be present exactly when isNumber is true, whichever of
    // the two holds for this variable.
    QCOMPARE(info.contains(QStringLiteral("minVal")), info.value(QStringLiteral("isNumber")).toBool());
    QVERIFY(!info.contains(QStringLiteral("ptrOffset")));
    QVERIFY(C::Texts(c.Call(QStringLiteral("get-var-names"))).contains(QStringLiteral("g_counter")));
    // No tab: an empty page that says the end.
    const QJsonObject table = c.Call(QStringLiteral("get-var-table"));
    // The extra parentheses around the expected object are needed because the preprocessor does
    // not treat braces as grouping and would split the macro's arguments at the commas inside
    // them.
    QCOMPARE(C::Structured(table).toObject(),
             (QJsonObject{{"items", QJsonArray()}, {"offset", 0}, {"returned", 0}, {"total", 0}, {"truncated", false}}));
    // The text content carries one text per entry and then the page note. With no entries only the
    // note remains, and the items array shows up in the structured content alone.
    QCOMPARE(C::Texts(table), QStringList{QStringLiteral(R"({"offset":0,"returned":0,"total":0,"truncated":false})")});
}

void tst_McpToolsTarget::disconnectedTargetToolsFail()
{
    McpToolClient &c = m_f->client;
    const QJsonObject read = c.Call(QStringLiteral("read-var"), Args({{"name", "g_u16"}}));
    QCOMPARE(C::ErrorCode(read), -32603);
    QCOMPARE(C::ErrorText(read), QStringLiteral("直接读取失败: g_u16"));
    // Unlike an unknown name, a missing connection fails the whole list call instead of giving a
    // placeholder for each item.
    const QJsonObject list = c.Call(QStringLiteral("read-var-list"), Args({{"names", QJsonArray{"g_u16"}}}));
    QCOMPARE(C::ErrorCode(list), -32603);
    QCOMPARE(C::ErrorText(list), QStringLiteral("未连接下位机，无法读取变量"));
    const QJsonObject write = c.Call(QStringLiteral("write-var"), Args({{"name", "g_u16"}, {"value", "1"}}));
    QCOMPARE(C::ErrorCode(write), -32603);
    QCOMPARE(C::ErrorText(write), QStringLiteral("写入失败: g_u16\n连接尚未启动"));
    // The name is looked up before the connection matters: even while disconnected an unknown
    // variable is reported as an invalid parameter, -32602, and not as a failed read.
    const QJsonObject missing = c.Call(QStringLiteral("read-var"), Args({{"name", "nope"}}));
    QCOMPARE(C::ErrorCode(missing), -32602);
    QCOMPARE(C::ErrorText(missing), QStringLiteral("变量不存在: nope"));
}

void tst_McpToolsTarget::watchedValuesAndHistory()
{
    McpToolClient &c = m_f->client;
    QVERIFY(m_f->window->DoConnect());
    m_f->window->StartFirmware();
    // Adding g_counter to the curve window is what puts it under watch and gives it a history.
    // g_speed is left out, so it can serve below as a variable that exists but has no history.
    QCOMPARE(C::Text(c.Call(QStringLiteral("add-var-to-form"),
                            Args({{"formName", "曲线1"}, {"varNames", QJsonArray{"g_counter"}}}))),
             QStringLiteral("添加成功: 变量 g_counter 已添加到曲线窗口 曲线1"));
    // The variable does not have to be watched at the moment the tool answers, so this polls for
    // up to five seconds while the event loop keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(VarHandle::instance()->FindViewVar(QStringLiteral("g_counter")), 5000);
    CPlotGraph *curve = m_f->plot->GetPlot()->FindGraph(QStringLiteral("g_counter"));
    QVERIFY(curve);
    // At least twelve points are awaited so that the request for 20 below, which gets ten entries,
    // cannot be explained by too few samples.
    QTRY_VERIFY_WITH_TIMEOUT(curve->PointCount() >= 12, 10000);

    // The first samples may all be taken before the firmware's counter moved (a loaded machine).
    const auto counterValue = [&c] {
        // Reads through the tool on each call. The polling macro evaluates its expression again at
        // every attempt, so each attempt gets a fresh value from the target.
        const QJsonObject value = C::Object(c.Call(QStringLiteral("read-var"), Args({{"name", "g_counter"}})));
        return value.value(QStringLiteral("value")).toString().toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(counterValue() > 0, 10000);

    const QJsonObject three = c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_counter"}, {"n", 3}}));
    QCOMPARE(C::Texts(three).size(), 3);
    const QJsonArray points = C::Structured(three).toObject().value(QStringLiteral("items")).toArray();
    QCOMPARE(points.size(), 3);
    // Entries run from older to newer, so the index grows along the list.
    QVERIFY(points.at(0).toObject().value(QStringLiteral("index")).toInt()
            < points.at(2).toObject().value(QStringLiteral("index")).toInt());
    // n is sent as a string here and is still accepted. Ten entries come back although at least
    // twelve points were plotted.
    QCOMPARE(C::Texts(c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_counter"}, {"n", "20"}}))).size(), 10);
    // A negative count is not an error; it gives a single entry.
    QCOMPARE(C::Texts(c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_counter"}, {"n", -5}}))).size(), 1);

    const QStringList list = C::Texts(c.Call(QStringLiteral("read-var-list-history"),
                                             Args({{"names", QJsonArray{"g_counter", "g_speed", "nope"}}, {"n", 2}})));
    // Two samples of g_counter and one placeholder each for g_speed and nope make 2 + 1 + 1 = 4
    // texts. The placeholders therefore sit at positions 2 and 3.
    QCOMPARE(list.size(), 4);
    QCOMPARE(list.at(2), QStringLiteral("g_speed = <未添加到监控列表，无历史数据>"));
    QCOMPARE(list.at(3), QStringLiteral("nope = <变量不存在>"));

    // Asked for alone, an unwatched variable is an error rather than a placeholder. The code is
    // -32603 because the variable does exist and the argument itself is valid.
    const QJsonObject unwatched = c.Call(QStringLiteral("read-var-history"), Args({{"name", "g_speed"}}));
    QCOMPARE(C::ErrorCode(unwatched), -32603);
    QCOMPARE(C::ErrorText(unwatched), QStringLiteral("变量未添加到监控列表，无历史数据: g_speed"));
}

void tst_McpToolsTarget::formTools()
{
    McpToolClient &c = m_f->client;
    QCOMPARE(C::Texts(c.Call(QStringLiteral("get-forms"))),
             (QStringList{QStringLiteral(R"({"formType":"VarView","name":"数值1"})"),
                          QStringLiteral(R"({"formType":"VarPlot","name":"曲线1"})"),
                          QStringLiteral(R"({"formType":"Writer","name":"参数1"})")}));

    // All names are checked before the window changes: g_speed is valid and comes first, yet the
    // unknown nope keeps it out as well and the view stays at 0 rows.
    const QJsonObject unknown = c.Call(QStringLiteral("add-var-to-form"),
                                       Args({{"formName", "数值1"}, {"varNames", QJsonArray{"g_speed", "nope"}}}));
    QCOMPARE(C::ErrorCode(unknown), -32602);
    QCOMPARE(C::ErrorText(unknown), QStringLiteral("变量不存在: nope"));
    QCOMPARE(ViewRows(m_f->view), 0);
    const QJsonObject noForm = c.Call(QStringLiteral("add-var-to-form"),
                                      Args({{"formName", "数值9"}, {"varNames", QJsonArray{"g_speed"}}}));
    QCOMPARE(C::ErrorText(noForm), QStringLiteral("未找到名为 数值9 的监控窗口"));

    // Adding the same variable twice reports success both times but leaves one row, so a caller
    // may repeat the request without creating duplicates.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(C::Text(c.Call(QStringLiteral("add-var-to-form"),
                                Args({{"formName", "数值1"}, {"varNames", QJsonArray{"g_speed"}}}))),
                 QStringLiteral("添加成功: 变量 g_speed 已添加到数值窗口 数值1"));
    QCOMPARE(ViewRows(m_f->view), 1);
    QCOMPARE(C::Text(c.Call(QStringLiteral("remove-var-from-form"),
                            Args({{"formName", "数值1"}, {"varNames", QJsonArray{"g_speed"}}}))),
             QStringLiteral("移除成功: 变量 g_speed 已从数值窗口 数值1 移除"));
    QCOMPARE(ViewRows(m_f->view), 0);
    // Removing what is not there is answered with an ordinary text and not with an error.
    QCOMPARE(C::Text(c.Call(QStringLiteral("remove-var-from-form"),
                            Args({{"formName", "数值1"}, {"varNames", QJsonArray{"g_speed"}}}))),
             QStringLiteral("未移除任何变量: 数值窗口 数值1 中没有变量 g_speed"));

    QCOMPARE(C::Text(c.Call(QStringLiteral("add-var-to-form"),
                            Args({{"formName", "参数1"}, {"varNames", QJsonArray{"g_pos"}}}))),
             QStringLiteral("添加成功: 变量 g_pos 已添加到参数调整窗口 参数1"));
    QVERIFY(m_f->writer->Table()->FindRowByKey(QStringLiteral("g_pos")) >= 0);
    QCOMPARE(C::Text(c.Call(QStringLiteral("remove-var-from-form"),
                            Args({{"formName", "参数1"}, {"varNames", QJsonArray{"g_pos"}}}))),
             QStringLiteral("移除成功: 变量 g_pos 已从参数调整窗口 参数1 移除"));
    // FindRowByKey gives -1 for a key that has no row, which is why the presence check above tests
    // for zero or more.
    QCOMPARE(m_f->writer->Table()->FindRowByKey(QStringLiteral("g_pos")), -1);

    // A value window keeping a project's rows until it is shown: the tools see and change them.
    RttVarRow speed;
    // Two rows go in so that removing one must leave the other untouched. Only pos has a unit,
    // which lets the check further down see whether the remaining row kept its other fields.
    speed.name = QStringLiteral("g_speed");
    RttVarRow pos;
    pos.name = QStringLiteral("g_pos");
    pos.unit = QStringLiteral("mm");
    QVERIFY(m_f->view->KeepSavedRows({speed, pos}));
    QCOMPARE(ViewRows(m_f->view), 2);
    QCOMPARE(C::Text(c.Call(QStringLiteral("remove-var-from-form"),
                            Args({{"formName", "数值1"}, {"varNames", QJsonArray{"g_speed"}}}))),
             QStringLiteral("移除成功: 变量 g_speed 已从数值窗口 数值1 移除"));
    QList<RttVarRow *> rows;
    m_f->view->GetVars(rows);
    QCOMPARE(rows.size(), 1);
    // Name and unit are joined to check both in one comparison: g_pos and mm give g_posmm.
    QCOMPARE(rows.first()->name + rows.first()->unit, QStringLiteral("g_posmm"));
    qDeleteAll(rows);

    QCOMPARE(C::ErrorText(c.Call(QStringLiteral("get-motor-info"))), QStringLiteral("电机控制窗口未创建"));
}

void tst_McpToolsTarget::readCurveWritesIntoTheUsersFolder()
{
    McpToolClient &c = m_f->client;
    // The variable has to be on a curve before it can be exported. Otherwise the name counts as an
    // invalid parameter.
    const QJsonObject none = c.Call(QStringLiteral("read-curve"), Args({{"name", "g_sine"}}));
    QCOMPARE(C::ErrorCode(none), -32602);
    QCOMPARE(C::ErrorText(none), QStringLiteral("变量 g_sine 未在任何曲线窗口中显示"));

    // The graph is added directly to the plot window and this test never connects, so the export
    // is tried on a curve for which it supplies no samples.
    m_f->plot->AddGraph(QStringLiteral("g_sine"), QString(), 0, QString(), 0);
    const QString text = C::Text(c.Call(QStringLiteral("read-curve"), Args({{"name", "g_sine"}})));
    QVERIFY2(text.startsWith(QStringLiteral("导出成功: ")), qPrintable(text));
    // The answer is the success prefix followed by the file's path, so whatever remains after the
    // prefix is the path.
    const QFileInfo file(text.mid(QStringLiteral("导出成功: ").size()));
    QVERIFY(file.isFile());
    QVERIFY(file.fileName().startsWith(QStringLiteral("g_sine_curve_")));
    QVERIFY(file.size() > 0);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QCOMPARE(file.absolutePath(), base + QStringLiteral("/curves"));
    // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else. An empty result
    // under the mask 0x0077 means that only the owner has access to the folder.
    QCOMPARE(QFileInfo(file.absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
    // The test location lives on between runs, so the test removes the file it caused.
    QFile::remove(file.absoluteFilePath());
}

void tst_McpToolsTarget::safeFileComponent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "g_speed-1.x" << "g_speed-1.x";
    // Leading dots are dropped and each character that is not allowed becomes one underscore: ../x
    // loses its dots, leaving /x, and the slash turns into _x.
    QTest::newRow("climbs out") << "../x" << "_x";
    QTest::newRow("separators") << "a/b\\c" << "a_b_c";
    QTest::newRow("leading dots") << "..hidden" << "hidden";
    // The minus is allowed and stays while the greater-than sign is replaced, so the arrow becomes
    // -_ and not two underscores.
    QTest::newRow("members") << "g_pair->a" << "g_pair-_a";
    QTest::newRow("not latin") << "温度" << "__";
    // When nothing is left, as with an empty name or one made only of dots, the fixed name curve
    // is used, so the file name never starts with an empty part.
    QTest::newRow("empty") << "" << "curve";
    QTest::newRow("only dots") << ".." << "curve";
}

void tst_McpToolsTarget::safeFileComponent()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(CurveExportFolder::SafeFileComponent(name), safe);
}

void tst_McpToolsTarget::malformedArguments_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("message");
    const QJsonArray one{QStringLiteral("g_counter")};
    // A required argument that is absent, has the wrong type or is an empty list gets the same
    // message, which names it as missing. The rows below repeat this for the other tools.
    QTest::newRow("read-var missing") << "read-var" << QJsonObject() << "缺少参数: name";
    QTest::newRow("read-var number") << "read-var" << Args({{"name", 5}}) << "缺少参数: name";
    QTest::newRow("read-var-list string") << "read-var-list" << Args({{"names", "g_counter"}}) << "缺少参数: names";
    QTest::newRow("read-var-list empty") << "read-var-list" << Args({{"names", QJsonArray()}}) << "缺少参数: names";
    QTest::newRow("get-var-info array") << "get-var-info" << Args({{"name", QJsonArray()}}) << "缺少参数: name";
    QTest::newRow("history missing") << "read-var-history" << Args({{"n", 3}}) << "缺少参数: name";
    QTest::newRow("list history object") << "read-var-list-history" << Args({{"names", QJsonObject()}}) << "缺少参数: names";
    QTest::newRow("write-var no name") << "write-var" << Args({{"value", "1"}}) << "缺少参数: name";
    QTest::newRow("write-var no value") << "write-var" << Args({{"name", "g_u16"}}) << "缺少参数: value";
    // A null value is told apart from an absent one: absent is reported as missing, as in the row
    // above, while null gets a type error.
    QTest::newRow("write-var null value") << "write-var" << Args({{"name", "g_u16"}, {"value", QJsonValue()}})
                                          << "参数类型错误: value 应为 string，收到 null";
    // The position in the message counts from zero. The first entry is complete, so vars[1] points
    // at the second.
    QTest::newRow("write-var-list no value")
        << "write-var-list"
        << Args({{"vars", QJsonArray{QJsonObject{{"name", "g_u16"}, {"value", "1"}}, QJsonObject{{"name", "g_u16"}}}}})
        << "缺少参数: vars[1].value";
    QTest::newRow("write-var-list object") << "write-var-list" << Args({{"vars", QJsonObject()}}) << "缺少参数: vars";
    QTest::newRow("add no form") << "add-var-to-form" << Args({{"varNames", one}}) << "缺少参数: formName";
    QTest::newRow("add names text") << "add-var-to-form" << Args({{"formName", "数值1"}, {"varNames", "g_counter"}})
                                    << "缺少参数: varNames";
    QTest::newRow("remove no names") << "remove-var-from-form" << Args({{"formName", "数值1"}}) << "缺少参数: varNames";
    QTest::newRow("read-curve null") << "read-curve" << Args({{"name", QJsonValue()}}) << "缺少参数: name";

    // Page arguments that are not what the schema says.
    const QString offset = QStringLiteral("参数无效: offset 应为不小于0的整数，收到 %1");
    const QString limit = QStringLiteral("参数无效: limit 应为不小于1的整数，收到 %1");
    QTest::newRow("offset negative") << "get-var-names" << Args({{"offset", -1}}) << offset.arg("-1");
    QTest::newRow("offset fraction") << "get-var-names" << Args({{"offset", 1.5}}) << offset.arg("1.5");
    QTest::newRow("offset text") << "get-var-table" << Args({{"offset", "3"}}) << offset.arg("\"3\"");
    QTest::newRow("offset boolean") << "get-var-names" << Args({{"offset", true}}) << offset.arg("true");
    QTest::newRow("offset null") << "get-var-table" << Args({{"offset", QJsonValue()}}) << offset.arg("null");
    // Zero is a valid offset but not a valid limit, since the smallest page holds one entry.
    QTest::newRow("limit zero") << "get-var-names" << Args({{"limit", 0}}) << limit.arg("0");
    QTest::newRow("limit fraction") << "get-var-table" << Args({{"limit", 2.5}}) << limit.arg("2.5");
    QTest::newRow("limit text") << "get-var-names" << Args({{"limit", "10"}}) << limit.arg("\"10\"");
    QTest::newRow("limit null") << "get-var-names" << Args({{"limit", QJsonValue()}}) << limit.arg("null");
    QTest::newRow("prefix number") << "get-var-names" << Args({{"prefix", 5}})
                                   << "参数类型错误: prefix 应为 string，收到 number";
    QTest::newRow("prefix array") << "get-var-table" << Args({{"prefix", QJsonArray{"g"}}})
                                  << "参数类型错误: prefix 应为 string，收到 array";

    // Lists beyond their limit, whatever their items.
    auto names = [](int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("g_counter"));
        return list;
    };
    QJsonArray vars;
    for (int i = 0; i < 33; ++i)
        vars.append(QJsonObject{{"name", "g_u16"}, {"value", "1"}});
    // One more than the limit: 33 against 32 for the read, history and write lists, and 101
    // against 100 for the two form tools below.
    QTest::newRow("read-var-list 33") << "read-var-list" << Args({{"names", names(33)}}) << "参数 names 最多 32 项，收到 33 项";
    QTest::newRow("read-var-list 20000") << "read-var-list" << Args({{"names", names(20000)}})
                                         << "参数 names 最多 32 项，收到 20000 项";
    QTest::newRow("list history 33") << "read-var-list-history" << Args({{"names", names(33)}, {"n", 1}})
                                     << "参数 names 最多 32 项，收到 33 项";
    QTest::newRow("write-var-list 33") << "write-var-list" << Args({{"vars", vars}}) << "参数 vars 最多 32 项，收到 33 项";
    QTest::newRow("add 101") << "add-var-to-form" << Args({{"formName", "数值1"}, {"varNames", names(101)}})
                             << "参数 varNames 最多 100 项，收到 101 项";
    QTest::newRow("remove 101") << "remove-var-from-form" << Args({{"formName", "数值1"}, {"varNames", names(101)}})
                                << "参数 varNames 最多 100 项，收到 101 项";
}

void tst_McpToolsTarget::malformedArguments()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, message);
    // Sends the call through the fixture's client and leaves the comparison of code and message to
    // the shared helper.
    m_f->client.ExpectInvalidParams(tool, arguments, message);
}

// Every page of a list says whether more follows and where: the pages taken in turn hold the
// whole list once, the last says the end (truncated false, no nextOffset), a page at or past the
// end holds nothing and says so (offsets beyond 2^31 included), and a prefix that matches
// nothing is an empty page of total 0. The structured content is the page's note with its
// entries. Before, the last page and those past it said "truncated", an offset of 2^31 answered
// the first page again, and the structured content held the note alone.
void tst_McpToolsTarget::pagesSayWhereTheyEnd()
{
    McpToolClient &c = m_f->client;
    // Builds the note expected for a page. With 7 entries in all, offset 3 and 3 returned give 6 <
    // 7: truncated, nextOffset 6. Offset 6 with 1 returned gives 7 < 7, which is false, so the
    // page is the last and has no nextOffset.
    const auto note = [](qint64 offset, int returned, qint64 total) {
        QJsonObject object{{"offset", offset}, {"returned", returned}, {"total", total},
                           {"truncated", offset + returned < total}};
        if (offset + returned < total)
            object.insert(QStringLiteral("nextOffset"), offset + returned);
        return object;
    };
    const QJsonObject whole = C::Structured(c.Call(QStringLiteral("get-var-names"))).toObject();
    const QJsonArray names = whole.value(QStringLiteral("items")).toArray();
    const qint64 total = names.size();
    // With a page size of 3, at least four names guarantee two pages or more, so the walk below
    // sees both a truncated page and a last one.
    QVERIFY2(total >= 4, qPrintable(QString::number(total)));
    // Without offset and limit the whole list is expected in one page, so returned equals total.
    QJsonObject expected = note(0, int(total), total);
    expected.insert(QStringLiteral("items"), names);
    QCOMPARE(whole, expected);

    QJsonArray walked;
    for (qint64 offset = 0; offset < total; offset += 3) {
        const QJsonObject page = c.Call(QStringLiteral("get-var-names"), Args({{"offset", offset}, {"limit", 3}}));
        QJsonObject structured = C::Structured(page).toObject();
        // Taking the items out leaves the bare note, which can then be compared with the expected
        // one and with the last text.
        const QJsonArray items = structured.take(QStringLiteral("items")).toArray();
        QCOMPARE(structured, note(offset, int(qMin<qint64>(3, total - offset)), total));
        const QStringList texts = C::Texts(page);
        // One text per entry plus the note, which always comes last.
        QCOMPARE(texts.size(), items.size() + 1);
        QCOMPARE(QJsonDocument::fromJson(texts.last().toUtf8()).object(), structured);
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(texts.at(i), items.at(i).toString());
            walked.append(items.at(i));
        }
    }
    QCOMPARE(walked, names);

    // The cast comes before the shift because 1 shifted by 31 does not fit a signed 32-bit int.
    // The low 32 bits of 2^40 are all zero, so an offset cut to 32 bits would turn into 0 and
    // bring back the first page.
    for (qint64 past : {total, total + 1, qint64(1) << 31, qint64(1) << 40}) {
        const QJsonObject page = c.Call(QStringLiteral("get-var-names"), Args({{"offset", past}}));
        QJsonObject empty = note(past, 0, total);
        // The text is compared before the items are inserted, since the text content holds the
        // note alone.
        QCOMPARE(C::Texts(page), QStringList{QString::fromUtf8(QJsonDocument(empty).toJson(QJsonDocument::Compact))});
        empty.insert(QStringLiteral("items"), QJsonArray());
        QCOMPARE(C::Structured(page).toObject(), empty);
    }

    // The total counts the names that match the prefix and not all names, so it is 0 here.
    QJsonObject none = note(0, 0, 0);
    none.insert(QStringLiteral("items"), QJsonArray());
    QCOMPARE(C::Structured(c.Call(QStringLiteral("get-var-names"), Args({{"prefix", "no_such_name_"}}))).toObject(), none);
    // A complete name serves as the prefix, so at least that name must match. Longer names that
    // begin with it may be returned too.
    const QString first = names.first().toString();
    const QJsonArray prefixed = C::Structured(c.Call(QStringLiteral("get-var-names"), Args({{"prefix", first}})))
                                    .toObject().value(QStringLiteral("items")).toArray();
    QVERIFY(prefixed.contains(first));
    for (const QJsonValue &name : prefixed)
        QVERIFY2(name.toString().startsWith(first), qPrintable(name.toString()));
}

// Supplies main, which runs the private slots. The moc file has to be included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_McpToolsTarget)
#include "tst_mcptools_target.moc"
