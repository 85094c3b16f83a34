/*
 * Ties the main window to its MCP service and, when embedded, to a host. A standalone window
 * starts the service from stored settings, while an embedded one takes port and token from the
 * host and adds an epoch and a digest of the project and device context. Publishing a context
 * raises the epoch, updates the service and then signals the host. A failed digest or a spent
 * epoch sets m_resourceContextFailed, after which publishing and StartHostMcp refuse. The
 * remaining methods serve the host's requests for appearance, visibility, focus and closing, and
 * report a changed native window id.
 */
#include "mainwindow.h"

#include "accessarbiter.h"
#include "apppaths.h"
#include "mcpsettings.h"
#include "prompter.h"
#include "resourcecontext.h"
#include "skindlg.h"
#include "translations.h"
#include "velawidget.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <limits>

void MainWindow::StartMcpFromSettings()
{
    // The embedded host gives the MCP service its own port and token (StartHostMcp).
    if (m_embedded)
        return;
    CMcpSettings settings;
    // The installation's key exists from the first start on, whether the service runs or not.
    QString unsaved;
    settings.ApiKey(&unsaved);
    if (!settings.IsEnabled())
        return;
    if (m_mcpScope.IsListening())
        return;
    // Key and authentication flag go in before Start, so the first client already meets them.
    ApplyMcpAuthSettings();
    m_mcpScope.Start(quint16(settings.Port()));
    if (!unsaved.isEmpty() && settings.IsAuthRequired()) {
        // Clients read the key from the settings file: one that is not there cannot be given.
        const QString text = tr("MCP 服务要求的密钥未能保存到 %1 中的 [MCP] APIKEY, MCP 客户端无法取得本次运行的密钥: %2")
                                 .arg(QDir::toNativeSeparators(settings.FilePath()), unsaved);
        qWarning().noquote() << text;
        // Only stored here; AnnounceUnsavedMcpKey shows it and empties it.
        m_unsavedKeyNotice = text;
    }
}

void MainWindow::AnnounceUnsavedMcpKey()
{
    const QString text = m_unsavedKeyNotice;
    // Cleared before the prompt, so a call made while it is open finds nothing to repeat.
    m_unsavedKeyNotice.clear();
    if (!text.isEmpty())
        Prompter().Warning(this, tr("提示"), text);
}

void MainWindow::ApplyMcpAuthSettings()
{
    CMcpSettings settings;
    m_mcpScope.SetApiKey(settings.ApiKey());
    m_mcpScope.SetAuthRequired(settings.IsAuthRequired());
}

void MainWindow::ApplyHostAppearance(const QString &theme, const QString &language)
{
    if (!m_embedded)
        return;
    if (language.compare(QLatin1String("en-US"), Qt::CaseInsensitive) == 0) {
        m_language = 1;
        LoadLanguage(1);
    } else {
        // Every translator goes, the variable and capture windows' and the register
        // browser's too, not only the window's and the kit's.
        m_language = 0;
        LoadLanguage(0);
    }
    // The match is case-sensitive: "dark" picks the black sheet, but "Dark" or an empty string
    // falls through to the style from the ini file.
    if (theme == QLatin1String("dark"))
        skindlg::SetAppStyle(QStringLiteral(":/qss/flatblack.css"));
    else if (theme == QLatin1String("light"))
        skindlg::SetAppStyle(QStringLiteral(":/qss/flatwhite.css"));
    else
        skindlg::LoadAppStyle(GetIniFile());
}

void MainWindow::SetHostWindowId(WId id)
{
    // Zero is refused because event() reads a zero m_hostWindowId as "no id to compare with".
    if (m_embedded && id != 0)
        m_hostWindowId = id;
}

quint16 MainWindow::StartHostMcp(quint16 port, const QByteArray &nativeToken)
{
    if (!m_embedded || nativeToken.isEmpty() || m_resourceContextFailed)
        return 0;
    // From here on a failure leaves the service stopped, even if it was listening before the call.
    if (m_mcpScope.IsListening())
        m_mcpScope.Stop();
    QByteArray digest;
    QString error;
    if (!resourceContextDigest(BuildResourceContext(), &digest, &error)) {
        m_resourceContextFailed = true;
        emit embeddedResourceContextFailed(error);
        return 0;
    }
    m_mcpScope.SetAuthToken(nativeToken);
    m_mcpScope.SetResourceContext(m_resourceEpoch, digest);
    if (!m_mcpScope.Start(port))
        return 0;
    return m_mcpScope.ServerPort();
}

QJsonObject MainWindow::BuildResourceContext() const
{
    return buildResourceContextJson(m_resourceEpoch, m_projectContextId, m_deviceContextId,
                                    BuildResourceLabel());
}

QString MainWindow::BuildResourceLabel() const
{
    QString project = QFileInfo(m_projPath).fileName();
    if (project.isEmpty())
        project = tr("新建工程");
    // The context ids, not the path, decide the form: with both ids set, "/a/demo.x" gives "demo.x
    // · 已连接设备", and without a project id the file name is not shown.
    const bool hasProject = !m_projectContextId.isEmpty();
    const bool hasDevice = !m_deviceContextId.isEmpty();
    if (hasProject && hasDevice)
        return sanitizeDisplayLabel(tr("%1 · 已连接设备").arg(project), tr("工程与设备"));
    if (hasProject)
        return sanitizeDisplayLabel(project, tr("工程"));
    if (hasDevice)
        return tr("已连接设备");
    return tr("无活动工程或设备");
}

bool MainWindow::PublishResourceContext(uint releaseMask)
{
    // Done ahead of the early returns, so reservations are released for a standalone window or a
    // failed context too.
    if (releaseMask != 0)
        AccessArbiter::instance().ReleaseReservations(releaseMask);
    if (!m_embedded)
        return !m_resourceContextFailed;
    if (m_resourceContextFailed)
        return false;
    // One more increment would wrap the unsigned epoch to 0, and epochs could repeat.
    if (m_resourceEpoch == std::numeric_limits<quint64>::max()) {
        m_resourceContextFailed = true;
        m_mcpScope.Stop();
        emit embeddedResourceContextFailed(QStringLiteral("Embedded resource epoch is exhausted"));
        return false;
    }
    // Raised before the context is built, since the epoch is part of the JSON that gets digested.
    ++m_resourceEpoch;
    const QJsonObject context = BuildResourceContext();
    QByteArray digest;
    QString error;
    if (!resourceContextDigest(context, &digest, &error)) {
        m_resourceContextFailed = true;
        m_mcpScope.Stop();
        emit embeddedResourceContextFailed(error);
        return false;
    }
    // The service is updated first, so a host reacting to the signal meets the new epoch there.
    m_mcpScope.SetResourceContext(m_resourceEpoch, digest);
    emit embeddedResourceContextChanged(context);
    return true;
}

void MainWindow::SetEmbeddedVisible(bool visible)
{
    if (!m_embedded)
        return;
    m_embeddedVisible = visible;
    if (visible) {
        show();
        repaint();
        // StartUiTimer also clears the link's failures, so those from before the window was shown
        // don't count.
        if (IsConnected())
            StartUiTimer();
        return;
    }
    hide();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == this || !widget->isVisible())
            continue;
        // Rejecting ends a dialog as cancelled, where hiding suits plain windows. Neither kind is
        // reopened when the window is shown again.
        if (auto *dialog = qobject_cast<QDialog *>(widget))
            dialog->reject();
        else
            widget->hide();
    }
    // While hidden, neither the link watchdog nor the periodic sigAnaData runs.
    StopUiTimer();
}

bool MainWindow::ActivateForHost()
{
    if (!m_embedded || !m_embeddedVisible || m_hostShutdown)
        return false;
    QWidget *target = m_lastFocusWidget.data();
    // The remembered widget may have been hidden, disabled or moved elsewhere since it had focus;
    // then the next child in tab order is tried.
    if (target && !(isAncestorOf(target) && target->isVisible() && target->isEnabled()
                    && target->focusPolicy() != Qt::NoFocus))
        target = nullptr;
    activateWindow();
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        focusNextChild();
        target = QApplication::focusWidget();
    }
    if (!target)
        return false;
    return target == QApplication::focusWidget() || target->hasFocus();
}

void MainWindow::HostCloseRequest()
{
    if (!m_embedded || m_hostShutdown)
        return;
    // Set before close(), so a repeated request arriving during the close returns at once.
    m_hostShutdown = true;
    close();
    // The close did not drain the device operations: the window stays, and the host hears so.
    if (!m_closed)
        emit embeddedShutdownRefused();
}

void MainWindow::OnHostCloseResponse(const QString &decision)
{
    if (!m_embedded || m_hostShutdown)
        return;
    if (decision == QLatin1String("blocked") || decision == QLatin1String("stale"))
        m_closeRequestPending = false;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_embedded && m_embeddedVisible && event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Remembers only focusable descendants, for ActivateForHost; the event itself still passes
        // on.
        if (widget && widget != this && isAncestorOf(widget) && widget->isEnabled()
            && widget->focusPolicy() != Qt::NoFocus)
            m_lastFocusWidget = widget;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool MainWindow::event(QEvent *event)
{
    // The zero timer puts the check off until control is back in the event loop, after this event
    // is handled.
    if (m_embedded && event->type() == QEvent::WinIdChange && m_hostWindowId != 0 && !m_windowIdChanged)
        QTimer::singleShot(0, this, &MainWindow::CheckWindowId);
    return QMainWindow::event(event);
}

void MainWindow::CheckWindowId()
{
    if (m_windowIdChanged)
        return;
    // Unlike winId(), internalWinId() does not create a native window; 0 means there is none now,
    // which is not reported as a change.
    const WId current = internalWinId();
    if (current != 0 && current != m_hostWindowId) {
        m_windowIdChanged = true;
        emit embeddedWindowIdChanged();
    }
}
