/*
 * Turns the outcome of an update check into what the user sees. The manual flag decides between a
 * message box and a tray tip for a newer version, and keeps the other outcomes silent when the
 * user did not ask.
 */
#include "myselfupdate.h"

#include "imainwindowhost.h"
#include "prompter.h"
#include "shellresources.h"
#include "traymessagedlg.h"

#include <QDir>

QString MySelfUpdate::NewVersionMessage(const QString &version, const QString &page)
{
    QString message = tr("发现新版本 %1，请前往官网下载页面下载更新。").arg(version.toHtmlEscaped());
    if (!page.isEmpty()) {
        // Escaping also covers quotes, so the page cannot end the href attribute early. The single
        // arg call fills both %1 places, the link target and its visible text.
        const QString escaped = page.toHtmlEscaped();
        message += QStringLiteral("<br><a href=\"%1\">%1</a>").arg(escaped);
    }
    return message;
}

void MySelfUpdate::ReportResult(bool hasNew, const QString &version, const QString &notes)
{
    const QString title = tr("在线更新");
    if (hasNew) {
        // Without a page from the check, the link falls back to "/download" under the built-in
        // site.
        const QString page = DownloadPage().isEmpty()
                                 ? QString::fromLatin1(kMakerSite) + QStringLiteral("/download")
                                 : DownloadPage();
        const QString message = NewVersionMessage(version, page);
        if (m_manual) {
            IMainWindowHost *window = g_mainWindow;
            Prompter().Information(window ? window->Widget() : nullptr, title, message);
        } else {
            TrayMessageDlg::showTip(title, message, TrayMessageDlg::TipInstance, true);
        }
    } else if (m_manual) {
        TrayMessageDlg::showTip(m_titlePrefix + title,
                                tr("当前已使用最新版本：%1").arg(version.toHtmlEscaped()),
                                TrayMessageDlg::TipUpdate, true);
    }
    m_newVersion = version;
    m_notes = notes;
}

void MySelfUpdate::FinishUpdate(bool ok, const QString &text)
{
    // The base class finishes first; the box follows only for a failed check the user asked for.
    CSelfUpdate::FinishUpdate(ok, text);
    if (ok || !m_manual)
        return;
    const QString message = HasAddress()
        ? tr("无法检查更新：%1").arg(text)
        : tr("没有设置更新地址，无法检查更新。在设置文件 %1 的 [UPDATE] 节以 URL 写入发布清单的 http 或 https 地址后即可检查。")
              .arg(QDir::toNativeSeparators(IniFile()));
    IMainWindowHost *window = g_mainWindow;
    Prompter().Information(window ? window->Widget() : nullptr, tr("在线更新"), message);
}
