// Writes through the MCP tool "write-var" into the real main window connected to the simulated
// target program: a value outside what the variable holds is refused for every width and
// signedness and leaves the target's memory as it was; the values at the edges of each range
// land exactly. The target's memory is read past the program, over a connection of its own to
// the target's agent.
#include "agentclient.h"
#include "formtype.h"
#include "frmvarset.h"
#include "frmvarview.h"
#include "globalparams.h"
#include "linkmanager.h"
#include "linktype.h"
#include "mainwindow.h"
#include "mainwindowfixture.h"
#include "mcpscope.h"
#include "mcptoolclient.h"
#include "rttvarrow.h"
#include "simtargetrunner.h"
#include "varhandle.h"
#include "varitem.h"

#include <QTest>

#include <memory>

namespace {

// A variable of the test over the target's scratch area: offset, size, C type, bit field.
struct ScratchVar
{
    const char *name;
    quint32 offset;
    int size;
    const char *type;
    int bitSize;
    int bitOffset;
};

const ScratchVar kVars[] = {
    {"t_u8", 0, 1, "uint8_t", 0, 0},
    {"t_s8", 1, 1, "int8_t", 0, 0},
    {"t_u16", 2, 2, "uint16_t", 0, 0},
    {"t_s16", 4, 2, "int16_t", 0, 0},
    {"t_u32", 8, 4, "uint32_t", 0, 0},
    {"t_s32", 12, 4, "int32_t", 0, 0},
    {"t_u64", 16, 8, "uint64_t", 0, 0},
    {"t_s64", 24, 8, "int64_t", 0, 0},
    {"t_f32", 32, 4, "float", 0, 0},
    {"t_f64", 40, 8, "double", 0, 0},
    {"t_bits", 48, 4, "struct bits", 0, 0},
    {"t_bits.flags", 48, 4, "unsigned int", 3, 5},
    {"t_bits.level", 48, 4, "int", 4, 12},
    // Shown in a value window, as Hex, Signed and Real.
    {"t_hex8", 56, 1, "uint8_t", 0, 0},
    {"t_view32", 60, 4, "uint32_t", 0, 0},
    {"t_real32", 64, 4, "int32_t", 0, 0},
};

// What the value window shows the watched variables as.
const QList<QPair<QString, QString>> kShown = {
    {QStringLiteral("t_hex8"), QStringLiteral("Hex")},
    {QStringLiteral("t_view32"), QStringLiteral("Signed")},
    {QStringLiteral("t_real32"), QStringLiteral("Real")},
};

// The bytes put into a variable before each write: whatever a refused write leaves.
const char kFill = 0x5A;

} // namespace

class tst_VarWriteRange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void writeVar_data();
    void writeVar();

private:
    // Address and size of a variable of the test, or of the target's own.
    bool Where(const QString &name, quint32 &addr, int &size) const;

    std::unique_ptr<CSimTargetRunner> m_target;
    std::unique_ptr<MainWindowFixture> m_fixture;
    CAgentClient m_memory;
    McpToolClient m_client;
    quint32 m_scratch = 0;
};

void tst_VarWriteRange::initTestCase()
{
    MainWindowFixture::EnableTestPaths();
    m_target = std::make_unique<CSimTargetRunner>();
    QString error;
    QVERIFY2(m_target->Start({QStringLiteral("--listen"), QStringLiteral("0")}, error), qPrintable(error));
    m_scratch = m_target->Address(QStringLiteral("g_scratch"));
    QVERIFY(m_scratch != 0);
    QVERIFY2(m_memory.Connect(m_target->Port(), error, 10000, m_scratch), qPrintable(error));

    g_globalParams = GlobalParams();
    g_globalParams.linkType = LINK_TCP_CLIENT;
    g_globalParams.remoteIP = QStringLiteral("127.0.0.1");
    g_globalParams.remotePort = QString::number(m_target->Port());
    m_fixture = std::make_unique<MainWindowFixture>();
    MainWindow *window = m_fixture->window();

    VarItemInfo setpoint;
    setpoint.name = QStringLiteral("g_setpoint");
    setpoint.addr = QString::number(m_target->Address(setpoint.name), 16);
    setpoint.size = QStringLiteral("4");
    setpoint.type = QStringLiteral("int32_t");
    window->GetFrmVarSet()->AddVarItem(setpoint);
    for (const ScratchVar &var : kVars) {
        VarItemInfo info;
        info.name = QLatin1String(var.name);
        info.addr = QString::number(m_scratch + var.offset, 16);
        info.size = QString::number(var.size);
        info.type = QLatin1String(var.type);
        info.bitSize = QString::number(var.bitSize);
        info.bitOffset = QString::number(var.bitOffset);
        window->GetFrmVarSet()->AddVarItem(info);
    }
    VarHandle::instance()->ReloadVars();

    const QString title = QStringLiteral("数值1");
    window->CreateDock(FORM_VALUE, title, Qt::RightDockWidgetArea, -1);
    auto *view = qobject_cast<FrmVarView *>(window->FindForm(FORM_VALUE, title));
    QVERIFY(view);
    for (const auto &shown : kShown) {
        RttVarRow row;
        row.name = shown.first;
        row.showType = shown.second;
        row.interval = QStringLiteral("100");
        view->AddVar(row);
    }

    QVERIFY(window->DoConnect());
    for (const auto &shown : kShown)
        QVERIFY2(VarHandle::instance()->FindViewVar(shown.first), qPrintable(shown.first));
    QVERIFY(window->GetMcpScope().Start(0));
    QVERIFY(m_client.Open(window->GetMcpScope().ServerPort()));
}

void tst_VarWriteRange::cleanupTestCase()
{
    if (m_fixture && m_fixture->window()->IsConnected())
        m_fixture->window()->DoDisConnect();
    m_fixture.reset();
    LinkManager::instance()->InstallAdaptor(LINK_TCP_CLIENT, nullptr);
    VarHandle::instance()->ReloadVars();
}

bool tst_VarWriteRange::Where(const QString &name, quint32 &addr, int &size) const
{
    for (const ScratchVar &var : kVars) {
        if (name == QLatin1String(var.name)) {
            addr = m_scratch + var.offset;
            size = var.size;
            return true;
        }
    }
    addr = m_target->Address(name);
    size = 4;
    return addr != 0;
}

void tst_VarWriteRange::writeVar_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    // The variable's bytes after the write; empty when the write is refused.
    QTest::addColumn<QByteArray>("written");
    // The value the answer names: the text, or the whole number it was rounded to.
    QTest::addColumn<QString>("stored");

    const auto rounded = [](const char *name, const char *value, const char *hex, const char *stored) {
        QTest::addRow("%s = %s", name, value) << QString::fromLatin1(name) << QString::fromLatin1(value)
                                              << QByteArray::fromHex(hex) << QString::fromLatin1(stored);
    };
    const auto row = [&rounded](const char *name, const char *value, const char *hex) {
        rounded(name, value, hex, value);
    };
    row("t_u8", "255", "ff");
    row("t_u8", "0", "00");
    row("t_u8", "256", "");
    row("t_u8", "-1", "");
    rounded("t_u8", "254.5", "ff", "255");
    row("t_u8", "255.5", "");
    row("t_u8", "1e20", "");
    row("t_u8", "NaN", "");
    row("t_u8", "0xff", "");
    row("t_s8", "-128", "80");
    row("t_s8", "127", "7f");
    row("t_s8", "128", "");
    row("t_s8", "-129", "");
    row("t_s8", "255", "");
    row("t_u16", "65535", "ffff");
    row("t_u16", "65536", "");
    row("t_s16", "-32768", "0080");
    row("t_s16", "32767", "ff7f");
    row("t_s16", "32768", "");
    row("t_u32", "4294967295", "ffffffff");
    row("t_u32", "4294967296", "");
    row("t_u32", "-1", "");
    row("t_s32", "2147483647", "ffffff7f");
    row("t_s32", "-2147483648", "00000080");
    row("t_s32", "2147483648", "");
    row("t_s32", "3000000000", "");
    row("t_s32", "-2147483649", "");
    row("t_s32", "2147483647.5", "");
    rounded("t_s32", "-2147483648.4", "00000080", "-2147483648");
    row("t_s32", "1.0e20", "");
    row("t_s32", "1e20", "");
    row("g_setpoint", "3000000000", "");
    row("g_setpoint", "-1294967296", "005ed0b2");
    row("t_u64", "18446744073709551615", "ffffffffffffffff");
    row("t_u64", "18446744073709551616", "");
    row("t_u64", "1.0e20", "");
    row("t_u64", "-1", "");
    row("t_s64", "9223372036854775807", "ffffffffffffff7f");
    row("t_s64", "-9223372036854775808", "0000000000000080");
    row("t_s64", "9223372036854775808", "");
    row("t_s64", "9.3e18", "");
    row("t_s64", "-9.3e18", "");
    row("t_f32", "3.5", "00006040");
    row("t_f32", "1e39", "");
    row("t_f64", "2.25", "0000000000000240");
    row("t_f64", "1e309", "");
    // Bit fields: only the field's bits change.
    row("t_bits.flags", "7", "fa5a5a5a");
    row("t_bits.flags", "8", "");
    row("t_bits.flags", "-1", "");
    row("t_bits.level", "-8", "5a8a5a5a");
    row("t_bits.level", "7", "5a7a5a5a");
    row("t_bits.level", "8", "");
    row("t_bits.level", "-9", "");
    // Shown as Hex: the bit patterns of the width.
    row("t_hex8", "0xFF", "ff");
    row("t_hex8", "0x100", "");
    row("t_hex8", "-0x1", "");
    // An unsigned variable shown as Signed takes its signed view and its own range.
    row("t_view32", "-1", "ffffffff");
    row("t_view32", "4294967295", "ffffffff");
    row("t_view32", "-2147483649", "");
    row("t_view32", "4294967296", "");
    // An integer variable shown as Real takes the number rounded, not a float's bits.
    rounded("t_real32", "1.5", "02000000", "2");
    row("t_real32", "-2147483648", "00000080");
    row("t_real32", "1e20", "");
    row("t_real32", "NaN", "");
}

void tst_VarWriteRange::writeVar()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, written);
    QFETCH(QString, stored);

    quint32 addr = 0;
    int size = 0;
    QVERIFY(Where(name, addr, size));
    const QByteArray before(size, kFill);
    QString error;
    QVERIFY2(m_memory.Write(addr, before, error), qPrintable(error));

    const QJsonObject response = m_client.Call(QStringLiteral("write-var"), Args({{"name", name}, {"value", value}}));
    QByteArray after;
    QVERIFY2(m_memory.Read(addr, size, after, error), qPrintable(error));
    if (written.isEmpty()) {
        QCOMPARE(McpToolClient::ErrorCode(response), -32603);
        // The first line names the variable, the next one why it was not written.
        const QStringList lines = McpToolClient::ErrorText(response).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("写入失败: ") + name);
        QVERIFY2(lines.last().startsWith(QStringLiteral("数值超出范围: ") + value)
                     || lines.last() == QStringLiteral("不是有效的数值: ") + value,
                 qPrintable(lines.last()));
        QCOMPARE(after.toHex(), before.toHex());
    } else {
        QCOMPARE(McpToolClient::Text(response), QStringLiteral("写入成功: ") + name + QStringLiteral(" = ") + stored);
        QCOMPARE(after.toHex(), written.toHex());
    }
}

QTEST_MAIN(tst_VarWriteRange)
#include "tst_varwrite_range.moc"
