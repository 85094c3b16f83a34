/*
 * Fetches the release manifest over HTTP and compares its version with the caller's. CheckUpdate
 * reads the address, starts the request and returns; the answer reaches OnFinished through the
 * event loop of the object's thread, which must be running. m_reply doubles as the busy mark: it
 * is set when a request starts and cleared before the outcome is reported. What OnFinished needs
 * later, such as m_version, is stored before the request goes out.
 */
#include "cselfupdate.h"

#include "pubactions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace {

bool IsWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
           && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// The numbers of a version text; empty when it has none.
QList<int> VersionNumbers(const QString &text)
{
    // Anchored at the start only: "v1.5.0beta6" gives "1.5.0", while a text that starts with
    // another word gives no match and so an empty list.
    static const QRegularExpression pattern(QStringLiteral("^[vV]?(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    QList<int> numbers;
    if (!match.hasMatch())
        return numbers;
    const QStringList parts = match.captured(1).split(QLatin1Char('.'));
    // Nine digits at most, 999999999, still fit an int; a longer part is cut to its first nine
    // instead of overflowing.
    for (const QString &part : parts)
        numbers << part.left(9).toInt();
    return numbers;
}

// Free functions have no tr() of their own, so the class name is passed as the context; it must
// match the one in the QT_TRANSLATE_NOOP marks.
QString Tr(const char *text)
{
    return QCoreApplication::translate("CSelfUpdate", text);
}

// Why a request for the manifest failed, in the user's language: the network's own texts come
// in English only.
QString NetworkFailureText(const QNetworkReply *reply)
{
    // 0 when the request failed before any HTTP answer came.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply->error()) {
    // The abort() that CheckUpdate issues for an oversized manifest arrives here as well.
    case QNetworkReply::OperationCanceledError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "发布清单过大或检查被取消"));
    case QNetworkReply::ConnectionRefusedError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器 %1 拒绝连接")).arg(reply->url().host());
    case QNetworkReply::RemoteHostClosedError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器 %1 在回答前关闭了连接")).arg(reply->url().host());
    case QNetworkReply::HostNotFoundError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "找不到服务器 %1")).arg(reply->url().host());
    case QNetworkReply::TimeoutError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器 %1 没有及时回答")).arg(reply->url().host());
    case QNetworkReply::SslHandshakeFailedError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "与服务器 %1 无法建立安全连接")).arg(reply->url().host());
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "更新地址的转向过多或不安全"));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "网络不可用"));
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "代理服务器没有转达请求"));
    case QNetworkReply::ContentNotFoundError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器上没有发布清单 (HTTP %1)")).arg(status);
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::AuthenticationRequiredError:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器拒绝读取发布清单 (HTTP %1)")).arg(status);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器的回答不合协议"));
    default:
        break;
    }
    // Codes without a case of their own: an HTTP status such as 500 is shown as it is, anything
    // else by Qt's error number.
    if (status >= 400)
        return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "服务器出错 (HTTP %1)")).arg(status);
    return Tr(QT_TRANSLATE_NOOP("CSelfUpdate", "网络错误 (代码 %1)")).arg(int(reply->error()));
}

} // namespace

CSelfUpdate::CSelfUpdate()
    : m_network(new QNetworkAccessManager(this))
{
}

CSelfUpdate::~CSelfUpdate()
{
    // abort() emits finished at once. Disconnecting first keeps OnFinished from running, and
    // reporting, on an object that is being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

int CSelfUpdate::CompareVersions(const QString &a, const QString &b, bool *ok)
{
    QList<int> left = VersionNumbers(a);
    QList<int> right = VersionNumbers(b);
    const bool comparable = !left.isEmpty() && !right.isEmpty();
    if (ok)
        *ok = comparable;
    if (!comparable)
        return 0;
    // The shorter list is filled with zeros, so both have the same length for the loop below.
    while (left.size() < right.size())
        left << 0;
    while (right.size() < left.size())
        right << 0;
    // The first differing part decides, compared as a number: "1.10" is newer than "1.9" because
    // 10 > 9.
    for (int i = 0; i < left.size(); ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) < right.at(i) ? -1 : 1;
    }
    return 0;
}

bool CSelfUpdate::CheckUpdate(const QString &appName, const QString &iniFile,
                              const QString &version, bool flag, const QString &text)
{
    Q_UNUSED(flag)
    Q_UNUSED(text)
    if (m_reply)
        return false;
    // Stored only after the busy test, so a refused call leaves the data of the running check
    // alone.
    m_titlePrefix = appName.isEmpty() ? QString() : appName + QLatin1Char(' ');
    m_version = version;

    // Read as every setting is (a settings file that is not a regular file is refused, never
    // waited on); a name without a folder is the settings folder's, never the working folder's.
    CPubActions settings(false);
    const QString address = settings.GetString(QStringLiteral("UPDATE"), QStringLiteral("URL"), QString(), iniFile).trimmed();
    m_iniFile = iniFile;
    m_hasAddress = !address.isEmpty();
    const QUrl url(address);
    if (address.isEmpty() || !IsWebUrl(url)) {
        const QString reason = address.isEmpty()
                                   ? tr("没有设置更新地址")
                                   : tr("更新地址不是 http 或 https 地址: %1").arg(address);
        // Queued, so that the failure is reported after CheckUpdate has returned, just as a
        // network answer would be.
        QMetaObject::invokeMethod(this, [this, reason] { FinishUpdate(false, reason); },
                                  Qt::QueuedConnection);
        return true;
    }

    QNetworkRequest request(url);
    // Redirects are followed, but not from https to http; that ends as InsecureRedirectError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(TIMEOUT_MS);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(m_titlePrefix.trimmed() + QLatin1Char('/') + version));
    m_reply = m_network->get(request);
    // Stops a large answer while it is still arriving. abort() leads straight into OnFinished,
    // which clears m_reply.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MAX_MANIFEST && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &CSelfUpdate::OnFinished);
    return true;
}

void CSelfUpdate::OnFinished()
{
    // Cleared before anything is reported, so the receiver of the report may start the next check
    // from within it.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    // The reply is still emitting its signal, so it is deleted later from the event loop and stays
    // readable below.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        FinishUpdate(false, NetworkFailureText(reply));
        return;
    }
    // One byte more than allowed is asked for: 65536 bytes pass, 65537 show that the manifest is
    // too large.
    const QByteArray body = reply->read(MAX_MANIFEST + 1);
    if (body.size() > MAX_MANIFEST) {
        FinishUpdate(false, tr("发布清单过大"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Broken JSON gives an empty object, hence an empty version that cannot be compared; it ends
    // in the same failure as a missing version.
    const QJsonObject manifest = document.object();
    const QString latest = manifest.value(QStringLiteral("version")).toString();
    bool comparable = false;
    const int order = CompareVersions(latest, m_version, &comparable);
    if (!document.isObject() || !comparable) {
        FinishUpdate(false, tr("发布清单没有写明版本号"));
        return;
    }
    // Set before the report, so its receiver can already ask DownloadPage(). A failed check leaves
    // the earlier page in place.
    const QUrl page(manifest.value(QStringLiteral("page")).toString());
    m_page = IsWebUrl(page) ? page.toString() : QString();
    // Without a newer release the report names the version in use.
    ReportResult(order > 0, order > 0 ? latest : m_version,
                 manifest.value(QStringLiteral("notes")).toString());
}

void CSelfUpdate::ReportResult(bool hasNew, const QString &version, const QString &notes)
{
    // This base version only stores the texts; whether the release is newer reaches only an
    // override.
    Q_UNUSED(hasNew)
    m_newVersion = version;
    m_notes = notes;
}

void CSelfUpdate::FinishUpdate(bool ok, const QString &text)
{
    // noquote() keeps the translated text readable, without quotes and escapes.
    if (!ok)
        qWarning().noquote() << "update check:" << text;
}
