/*
 * Shows one notification widget at a time on the primary screen. A request made on another thread
 * is queued to the application's thread, where the earlier tip is closed and a new one is built,
 * placed and shown. No parent owns a tip: closing it by timer, click or button also deletes it,
 * and the guarded static pointer turns null with the deletion. The display time is an atomic that
 * is read once while a tip is built, so changing it leaves a running tip alone.
 */
#include "traymessagedlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QToolButton>

#include <atomic>

QPointer<TrayMessageDlg> TrayMessageDlg::s_current;

namespace {

constexpr int kScreenMargin = 12;
constexpr int kTipWidth = 320;

// Written from any thread by SetDuration, read on the GUI thread.
std::atomic<int> g_durationMs{TrayMessageDlg::DEFAULT_DURATION_MS};

// Needs no range check on the number: 2, 5, 8 and values outside TipKind all get the information
// icon.
QStyle::StandardPixmap KindPixmap(int kind)
{
    switch (kind) {
    case TrayMessageDlg::TipSuccess:
        return QStyle::SP_DialogApplyButton;
    case TrayMessageDlg::TipWarning:
        return QStyle::SP_MessageBoxWarning;
    default:
        return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

void TrayMessageDlg::showTip(const QString &title, const QString &text, int number,
                             bool autoClose)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        // The lambda holds copies of the strings, because the caller's references may be gone when
        // it runs. With app as context it runs on app's thread, once that thread's event loop gets
        // to it.
        QMetaObject::invokeMethod(
            app, [title, text, number, autoClose] {
                ShowOnGuiThread(title, text, number, autoClose);
            },
            Qt::QueuedConnection);
        return;
    }
    ShowOnGuiThread(title, text, number, autoClose);
}

void TrayMessageDlg::ShowOnGuiThread(const QString &title, const QString &text, int kind,
                                     bool autoClose)
{
    // With WA_DeleteOnClose, close() only schedules the deletion, so the pointer is replaced below
    // rather than expected to be null by then.
    if (s_current)
        s_current->close();
    auto *tip = new TrayMessageDlg(title, text, kind, autoClose);
    s_current = tip;
    tip->PlaceOnScreen();
    tip->show();
}

TrayMessageDlg *TrayMessageDlg::Current()
{
    return s_current.data();
}

void TrayMessageDlg::SetDuration(int ms)
{
    g_durationMs.store(ms > 0 ? ms : DEFAULT_DURATION_MS);
}

int TrayMessageDlg::Duration()
{
    return g_durationMs.load();
}

TrayMessageDlg::TrayMessageDlg(const QString &title, const QString &text, int kind,
                               bool autoClose)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_givenTitle(title), m_kind(kind)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("TrayMessageDlg"));
    // The fixed width gives the wrapped text its line length, so a longer text makes the tip
    // taller, not wider.
    setFixedWidth(kTipWidth);

    m_icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_icon->setPixmap(style()->standardIcon(KindPixmap(kind)).pixmap(iconSize, iconSize));
    m_title = new QLabel(this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(text, this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::AutoText);
    m_text->setOpenExternalLinks(true);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(10, 8, 6, 10);
    layout->addWidget(m_icon, 0, 0);
    layout->addWidget(m_title, 0, 1);
    layout->addWidget(m_close, 0, 2);
    layout->addWidget(m_text, 1, 0, 1, 3);
    layout->setColumnStretch(1, 1);

    // Fills in the title and the tool tip, so it must come after both widgets exist.
    Retranslate();

    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &QWidget::close);
    if (autoClose)
        m_closeTimer.start(Duration());
}

QString TrayMessageDlg::Title() const
{
    return m_title->text();
}

QString TrayMessageDlg::Text() const
{
    return m_text->text();
}

int TrayMessageDlg::RemainingMs() const
{
    return m_closeTimer.isActive() ? m_closeTimer.remainingTime() : -1;
}

void TrayMessageDlg::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
}

void TrayMessageDlg::mousePressEvent(QMouseEvent *event)
{
    // Presses on a child arrive here only when the child ignores them, so the close button keeps
    // its own click.
    QWidget::mousePressEvent(event);
    close();
}

void TrayMessageDlg::Retranslate()
{
    // The title as given is kept apart from the label, so a language change translates the default
    // again and leaves a caller's title alone.
    m_title->setText(m_givenTitle.isEmpty() ? tr("提示") : m_givenTitle);
    m_close->setToolTip(tr("关闭"));
}

void TrayMessageDlg::PlaceOnScreen()
{
    // The widget is not shown yet; without this, width() and height() would not reflect its
    // contents.
    adjustSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // For an area of 1920 x 1040 at 0,0, right() is 1919 and bottom() 1039, so a tip of 320 x 80
    // goes to x = 1919 - 320 - 12 = 1587 and y = 1039 - 80 - 12 = 947.
    move(area.right() - width() - kScreenMargin, area.bottom() - height() - kScreenMargin);
}
