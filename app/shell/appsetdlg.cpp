/*
 * Builds the settings dialog in code, fills it from g_globalParams and writes the fields back when
 * OK finds them acceptable. OK stops at the first refused number with a message and leaves the
 * dialog open; the RTT interval is clamped instead of refused. The font button does not wait for
 * OK: it applies and saves the choice at once, and appFontChanged tells listeners when the
 * application font really differs.
 */
#include "appsetdlg.h"

#include "apppaths.h"
#include "globalparams.h"
#include "okcancelrow.h"
#include "prompter.h"
#include "pubactions.h"
#include "refreshinterval.h"
#include "skindlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

// Shared by every instance of the dialog for the rest of the process.
QIntValidator *PositiveValidator()
{
    // Owned by qApp, not by a dialog: the static pointer must stay valid after the dialog that
    // first asked for it is gone. The first call needs the application object to exist.
    static QIntValidator *validator = new QIntValidator(1, INT_MAX, qApp);
    return validator;
}

QIntValidator *RttValidator()
{
    static QIntValidator *validator =
        new QIntValidator(AppsetDlg::MIN_RTT_INTERVAL, AppsetDlg::MAX_RTT_INTERVAL, qApp);
    return validator;
}

// setValidator does not take ownership, so several fields can share one validator.
QLineEdit *NumberEdit(const char *name, QIntValidator *validator, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(validator);
    return edit;
}

QPushButton *Button(const char *name, const QString &icon, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(QIcon(icon), text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Puts the label in column 0 and the editor in column 2, with an expanding spacer between them.
// The label's parent comes from the grid, so the grid should already belong to a widget, as
// funcGrid does.
void AddRow(QGridLayout *grid, int row, const QString &label, QWidget *editor)
{
    grid->addWidget(new QLabel(label, grid->parentWidget()), row, 0);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), row, 1);
    grid->addWidget(editor, row, 2);
}

// An empty or unreadable text reads 0.
uint ReadUnsigned(const QLineEdit *edit)
{
    bool ok = false;
    // A number above 4294967295 also fails to convert and reads 0, so the callers' lower bounds
    // catch it together with the empty field.
    const uint value = edit->text().toUInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

AppsetDlg::AppsetDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AppsetDlg"));
    resize(502, 380);
    setWindowTitle(tr("基本参数设置"));

    ui.groupUi = new QGroupBox(tr("界面设置"), this);
    auto *uiGrid = new QGridLayout(ui.groupUi);
    ui.labelFont = new QLabel(tr("字体"), ui.groupUi);
    ui.labelFont->setObjectName(QStringLiteral("labelFont"));
    ui.btnFont = Button("btnFont", QStringLiteral(":/images/font.png"), tr("选择字体"), ui.groupUi);
    ui.labelSkin = new QLabel(tr("主题色"), ui.groupUi);
    ui.labelSkin->setObjectName(QStringLiteral("labelSkin"));
    ui.btnSkin = Button("btnSkin", QStringLiteral(":/images/color.png"), tr("选择主题色"), ui.groupUi);
    uiGrid->addWidget(ui.labelFont, 0, 0);
    uiGrid->addWidget(ui.btnFont, 0, 2);
    uiGrid->addWidget(ui.labelSkin, 1, 0);
    uiGrid->addWidget(ui.btnSkin, 1, 2);
    // The empty middle column takes the spare width and keeps the buttons at the right.
    uiGrid->setColumnStretch(1, 1);

    ui.groupFunc = new QGroupBox(tr("功能设置"), this);
    auto *funcGrid = new QGridLayout(ui.groupFunc);
    ui.editSample = NumberEdit("editSample", PositiveValidator(), ui.groupFunc);
    ui.editRefresh = NumberEdit("editRefresh", PositiveValidator(), ui.groupFunc);
    ui.editRttInterval = NumberEdit("editRttInterval", RttValidator(), ui.groupFunc);
    // The range is written out in the text, so a change of MIN_RTT_INTERVAL or MAX_RTT_INTERVAL
    // has to be repeated here.
    ui.editRttInterval->setToolTip(tr("范围5~50ms，周期太大易导致RTT缓冲区溢出丢数据"));
    ui.editMaxPoint = NumberEdit("editMaxPoint", PositiveValidator(), ui.groupFunc);
    // The two radio buttons get a widget of their own so that AddRow can place them as a single
    // editor.
    auto *checkRow = new QWidget(ui.groupFunc);
    auto *checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    ui.radioCheckOn = new QRadioButton(tr("是"), checkRow);
    ui.radioCheckOn->setObjectName(QStringLiteral("radioCheckOn"));
    ui.radioCheckOff = new QRadioButton(tr("否"), checkRow);
    ui.radioCheckOff->setObjectName(QStringLiteral("radioCheckOff"));
    checkLayout->addWidget(ui.radioCheckOn);
    checkLayout->addWidget(ui.radioCheckOff);
    ui.checkGroup = new QButtonGroup(this);
    ui.checkGroup->addButton(ui.radioCheckOn);
    ui.checkGroup->addButton(ui.radioCheckOff);
    AddRow(funcGrid, 0, tr("默认采样周期(ms)"), ui.editSample);
    AddRow(funcGrid, 1, tr("界面刷新周期(ms)"), ui.editRefresh);
    AddRow(funcGrid, 2, tr("RTT拉取周期(ms)"), ui.editRttInterval);
    AddRow(funcGrid, 3, tr("缓存曲线测点数量(万)"), ui.editMaxPoint);
    AddRow(funcGrid, 4, tr("模型变化时自动更新"), checkRow);

    QHBoxLayout *buttons = MakeOkCancelRow(this, ui.btnOK, ui.btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ui.groupUi);
    layout->addWidget(ui.groupFunc);
    layout->addStretch();
    layout->addLayout(buttons);

    const GlobalParams &params = g_globalParams;
    // Setting text from code is not held back by the validator, so a stored value outside the
    // range still shows and is judged on OK.
    ui.editSample->setText(QString::number(params.sampleInterval));
    ui.editRefresh->setText(QString::number(params.uiInterval));
    ui.editRttInterval->setText(QString::number(params.rttInterval));
    ui.editMaxPoint->setText(QString::number(params.maxPoint));
    (params.checkAxf ? ui.radioCheckOn : ui.radioCheckOff)->setChecked(true);

    // Themes are chosen through the main window's theme action.
    ui.labelSkin->hide();
    ui.btnSkin->hide();

    // Connects slots such as on_btnFont_clicked to children by object name. It has to run after
    // the children are created and named; a renamed widget loses its slot with no compile error.
    QMetaObject::connectSlotsByName(this);
}

void AppsetDlg::on_btnOK_clicked()
{
    const uint sample = ReadUnsigned(ui.editSample);
    // Catches the empty and the unreadable field, which both read 0, before the range check gives
    // its more specific message.
    if (sample < 1) {
        Prompter().Information(this, tr("提示"), tr("请输入大于0的默认采样周期"));
        return;
    }
    // The field lets ten digits through; newly watched variables are read at this interval.
    if (!IsRefreshInterval(sample)) {
        Prompter().Information(this, tr("提示"),
                               tr("默认采样周期必须是%1到%2之间的整数(ms)").arg(MIN_REFRESH_MS).arg(MAX_REFRESH_MS));
        return;
    }
    const uint refresh = ReadUnsigned(ui.editRefresh);
    if (refresh < uint(MIN_UI_INTERVAL)) {
        Prompter().Information(this, tr("提示"), tr("请输入大于10的刷新周期"));
        return;
    }
    // Beyond the longest interval the number would turn negative and stop the UI timer.
    if (refresh > uint(std::numeric_limits<int>::max())) {
        Prompter().Information(this, tr("提示"),
                               tr("界面刷新周期必须是%1到%2之间的整数(ms)")
                                   .arg(MIN_UI_INTERVAL)
                                   .arg(std::numeric_limits<int>::max()));
        return;
    }
    const uint points = ReadUnsigned(ui.editMaxPoint);
    // The upper bound keeps the cast to int below from overflowing. The number is stored as typed,
    // in the label's unit of ten thousand: 5 means 50,000 points.
    if (points < 1 || points > uint(std::numeric_limits<int>::max())) {
        Prompter().Information(this, tr("提示"), tr("请输入大于1的缓冲数量"));
        return;
    }
    const int maxPoint = int(points);
    // Nothing is stored before this point, so a refused field leaves all the parameters as they
    // were.
    GlobalParams &params = g_globalParams;
    params.sampleInterval = int(sample);
    params.uiInterval = int(refresh);
    params.maxPoint = maxPoint;
    params.checkAxf = ui.radioCheckOn->isChecked();
    // Corrected without a message: an empty field reads 0 and becomes 5, and 80 becomes 50.
    // std::clamp needs its three arguments in one type, hence the casts.
    params.rttInterval = std::clamp(ReadUnsigned(ui.editRttInterval), uint(MIN_RTT_INTERVAL),
                                    uint(MAX_RTT_INTERVAL));
    accept();
}

void AppsetDlg::on_btnCancel_clicked()
{
    // The fields were never stored, so there is nothing to undo; a font already chosen stays in
    // force.
    reject();
}

void AppsetDlg::on_btnFont_clicked()
{
    // The font dialog runs through the prompter; the font is kept in "FONT"/FONTSTRING of the
    // program's settings file, as skindlg keeps it.
    const QString iniFile = GetIniFile();
    // Taken before setFont, as the comparison at the end needs the old font.
    const QFont before = QApplication::font();
    QFont font = skindlg::FontInUse();
    // GetFont works on the font in place; when it returns false, nothing is applied or saved.
    if (!Prompter().GetFont(font, nullptr, QString()))
        return;
    QApplication::setFont(font);
    CPubActions settings(false);
    settings.WriteString(QStringLiteral("FONT"), QStringLiteral("FONTSTRING"), font.toString(),
                         iniFile);
    // Choosing the same font again rewrites the setting but sends no signal.
    if (QApplication::font() != before)
        emit appFontChanged();
}

void AppsetDlg::on_btnSkin_clicked()
{
    skindlg dialog(this);
    // Set before the dialog runs, so that it works on the same settings file as the font button.
    dialog.SetIniFile(GetIniFile());
    Prompter().Exec(&dialog);
}
