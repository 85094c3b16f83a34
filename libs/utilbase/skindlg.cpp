/*
 * Lets the user pick a colour theme and a font, applies them to the whole application and stores
 * them in an ini file. Choosing a theme in the list styles only this dialog as a preview; OK
 * applies it everywhere and saves its path. LoadAppStyle and LoadAppFont read the same ini entries
 * back, so the saved texts must stay in the form they parse. ReadSheet serves both the preview and
 * the real change.
 */
#include "skindlg.h"
#include "ui_skindlg.h"

#include "boundedfilereader.h"
#include "pubactions.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QFontDialog>
#include <QPalette>

namespace {

// In the form QFont::fromString() reads, starting with the family and a size of 8 points; the
// family name is why it is decoded as UTF-8.
const char *const kDefaultFont = "微软雅黑,8,-1,5,50,0,0,0,0,0,Regular";

// The sheet text up to its first zero byte; the palette colour sits at characters 20..26
// ("QPalette{background:#RRGGBB;}").
// A style sheet is a few kilobytes.
constexpr qint64 kMaxSheetBytes = 1 << 20;

// The minimum size is checked on the raw bytes, before the cut at a zero byte. Latin-1 turns each
// byte into one character, so character 20 is also byte 20 of the file.
bool ReadSheet(const QString &path, qint64 minSize, QString &text, QColor &colour)
{
    QByteArray bytes;
    if (!CBoundedFileReader::ReadFile(path, kMaxSheetBytes, bytes, nullptr) || bytes.size() < minSize)
        return false;
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    text = QString::fromLatin1(bytes);
    colour = QColor(text.mid(20, 7));
    return true;
}

} // namespace

skindlg::skindlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::skindlg)
    , iniFile(QStringLiteral("default.ini"))
{
    ui->setupUi(this);
    setWindowTitle(tr("设置主题色"));

    // QT_TR_NOOP only marks the names for translation; tr() in the loop below looks them up. The
    // last entry is a plain file name, not a resource: when no such file exists, SetAppStyle
    // changes nothing, and the present look stays until a restart.
    const struct {
        const char *text;
        const char *path;
    } skins[] = {
        {QT_TR_NOOP("银色"), ":/qss/silvery.css"},
        {QT_TR_NOOP("蓝色"), ":/qss/blue.css"},
        {QT_TR_NOOP("浅蓝色"), ":/qss/lightblue.css"},
        {QT_TR_NOOP("深蓝色"), ":/qss/darkblue.css"},
        {QT_TR_NOOP("灰色"), ":/qss/gray.css"},
        {QT_TR_NOOP("浅灰色"), ":/qss/lightgray.css"},
        {QT_TR_NOOP("深灰色"), ":/qss/darkgray.css"},
        {QT_TR_NOOP("黑色"), ":/qss/black.css"},
        {QT_TR_NOOP("浅黑色"), ":/qss/lightblack.css"},
        {QT_TR_NOOP("深黑色"), ":/qss/darkblack.css"},
        {QT_TR_NOOP("PS黑色"), ":/qss/psblack.css"},
        {QT_TR_NOOP("黑色扁平"), ":/qss/flatblack.css"},
        {QT_TR_NOOP("白色扁平"), ":/qss/flatwhite.css"},
        {QT_TR_NOOP("无(重启后生效)"), "empty.css"},
    };
    for (const auto &skin : skins)
        ui->combo_qss->addItem(QIcon(), tr(skin.text), QString::fromLatin1(skin.path));

    // activated() fires only on a choice by the user, so filling the list above starts no preview.
    connect(ui->combo_qss, QOverload<int>::of(&QComboBox::activated), this,
            &skindlg::Slot_comboQss_activated);
    connect(ui->btn_ok, &QPushButton::clicked, this, &skindlg::Slot_btnOK_clicked);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &skindlg::Slot_btnCancel_clicked);
}

skindlg::~skindlg()
{
    delete ui;
}

void skindlg::SetIniFile(const QString &file)
{
    iniFile = file;
}

void skindlg::Slot_comboQss_activated(int)
{
    SetWidgetStyle(ui->combo_qss->currentData().toString(), this);
}

void skindlg::Slot_btnOK_clicked()
{
    const QString path = ui->combo_qss->currentData().toString();
    SetAppStyle(path);
    CPubActions pub(false);
    // The path is saved even when SetAppStyle could not read it, which is how the choice of no
    // theme reaches the next start.
    pub.WriteString(QStringLiteral("SET"), QStringLiteral("SKIN"),
                    QString::fromLatin1(path.toLatin1()), iniFile);
    accept();
}

void skindlg::Slot_btnCancel_clicked()
{
    reject();
}

void skindlg::LoadAppStyle(const QString &iniFile)
{
    CPubActions pub(false);
    SetAppStyle(pub.GetString(QStringLiteral("SET"), QStringLiteral("SKIN"),
                              QStringLiteral("empty.css"), iniFile));
}

void skindlg::SetAppStyle(const QString &path)
{
    QString text;
    QColor colour;
    // 21 bytes is the least that reaches character 20, where the colour starts. On failure the
    // palette and sheet in force stay.
    if (!ReadSheet(path, 21, text, colour))
        return;
    QApplication::setPalette(QPalette(colour));
    qApp->setStyleSheet(text);
}

void skindlg::SetWidgetStyle(const QString &path, QWidget *widget)
{
    QString text;
    QColor colour;
    if (!ReadSheet(path, 0, text, colour) || !widget)
        return;
    widget->setStyleSheet(text);
    widget->setPalette(QPalette(colour));
}

// The ini entry wins, then defFont, then the built-in default.
void skindlg::LoadAppFont(const QString &iniFile, const QString &defFont)
{
    CPubActions pub(false);
    const QString text = pub.GetString(QStringLiteral("FONT"), QStringLiteral("FONTSTRING"),
                                       defFont.isEmpty() ? QString::fromUtf8(kDefaultFont)
                                                         : defFont,
                                       iniFile);
    QFont font;
    font.fromString(text);
    QApplication::setFont(font);
}

void skindlg::SelectFont(const QString &iniFile, QWidget *parent)
{
    // Cancelling leaves ok false, and then neither the application font nor the ini file is
    // touched.
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FontInUse(), parent, QString(),
                                            QFontDialog::FontDialogOptions());
    if (!ok)
        return;
    QApplication::setFont(font);
    CPubActions pub(false);
    pub.WriteString(QStringLiteral("FONT"), QStringLiteral("FONTSTRING"), font.toString(),
                    iniFile);
}

// QFontInfo reports the font really drawn, which differs from the requested one when that family
// is not installed. The font dialog thus opens on what the user sees.
QFont skindlg::FontInUse()
{
    const QFont font = QApplication::font();
    const QFontInfo info(font);
    QFont resolved(info.family());
    // A font info without a positive point size is carried over by its pixel size, as
    // setPointSizeF() takes only values above zero.
    if (info.pointSizeF() > 0)
        resolved.setPointSizeF(info.pointSizeF());
    else
        resolved.setPixelSize(info.pixelSize());
    resolved.setStyleName(info.styleName());
    resolved.setWeight(info.weight());
    resolved.setItalic(info.italic());
    return resolved;
}
