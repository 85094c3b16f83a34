#include "cselfupdate.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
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
    static const QRegularExpression pattern(QStringLiteral("^[vV]?(\\d+(?:\\.\\d+)*)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    QList<int> numbers;
    if (!match.hasMatch())
        return numbers;
    const QStringList parts = match.captured(1).split(QLatin1Char('.'));
    for (const QString &part : parts)
        numbers << part.left(9).toInt();
    return numbers;
}

} // namespace

CSelfUpdate::CSelfUpdate()
    : m_network(new QNetworkAccessManager(this))
{
}

CSelfUpdate::~CSelfUpdate()
{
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
    while (left.size() < right.size())
        left << 0;
    while (right.size() < left.size())
        right << 0;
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
    m_titlePrefix = appName.isEmpty() ? QString() : appName + QLatin1Char(' ');
    m_version = version;

    QSettings settings(iniFile, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    const QString address = settings.value(QStringLiteral("UPDATE/URL")).toString().trimmed();
    m_iniFile = iniFile;
    m_hasAddress = !address.isEmpty();
    const QUrl url(address);
    if (address.isEmpty() || !IsWebUrl(url)) {
        const QString reason = address.isEmpty()
                                   ? QStringLiteral("no update address configured")
                                   : QStringLiteral("update address is not an http(s) address: ")
                                         + address;
        QMetaObject::invokeMethod(this, [this, reason] { FinishUpdate(false, reason); },
                                  Qt::QueuedConnection);
        return true;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setTransferTimeout(TIMEOUT_MS);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString(m_titlePrefix.trimmed() + QLatin1Char('/') + version));
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > MAX_MANIFEST && m_reply)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, &CSelfUpdate::OnFinished);
    return true;
}

void CSelfUpdate::OnFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        const QString reason = reply->error() == QNetworkReply::OperationCanceledError
                                   ? QStringLiteral("manifest too large or check cancelled")
                                   : reply->errorString();
        FinishUpdate(false, reason);
        return;
    }
    const QByteArray body = reply->read(MAX_MANIFEST + 1);
    if (body.size() > MAX_MANIFEST) {
        FinishUpdate(false, QStringLiteral("manifest too large"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonObject manifest = document.object();
    const QString latest = manifest.value(QStringLiteral("version")).toString();
    bool comparable = false;
    const int order = CompareVersions(latest, m_version, &comparable);
    if (!document.isObject() || !comparable) {
        FinishUpdate(false, QStringLiteral("the manifest names no version"));
        return;
    }
    const QUrl page(manifest.value(QStringLiteral("page")).toString());
    m_page = IsWebUrl(page) ? page.toString() : QString();
    // Without a newer release the report names the version in use.
    ReportResult(order > 0, order > 0 ? latest : m_version,
                 manifest.value(QStringLiteral("notes")).toString());
}

void CSelfUpdate::ReportResult(bool hasNew, const QString &version, const QString &notes)
{
    Q_UNUSED(hasNew)
    m_newVersion = version;
    m_notes = notes;
}

void CSelfUpdate::FinishUpdate(bool ok, const QString &text)
{
    if (!ok)
        qWarning().noquote() << "update check:" << text;
}
