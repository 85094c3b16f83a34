#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The payloads that the AI desktop host sends, each checked against its exact key set and the
// bounds of its values. Each parser writes its record only on success and otherwise leaves the
// failure text (which a few preconditions of the session replace or leave empty).

// The capability tokens the program offers in "hello", in this order.
const QStringList &embeddedClientCapabilities();
// The tokens the host must accept ("appearance-sync-v1" is optional).
const QStringList &embeddedRequiredCapabilities();

struct HostContextMessage
{
    QString theme;
    QString locale;
    QString hostVersion;
    QStringList acceptedCapabilities;
    quint16 mcpRequestedPort = 0;
    QByteArray mcpToken; // secret: never logged, never put into a failure text
};

struct AttachedMessage
{
    int widthPhysical = 0;
    int heightPhysical = 0;
    int dpiX = 0;
    int dpiY = 0;
};

struct AppearanceMessage
{
    QString theme;
    QString locale;
};

struct VisibilityMessage
{
    bool visible = false;
    QString reason;
};

struct CloseResponseMessage
{
    QString requestId;
    QString resolution;
};

struct ShutdownMessage
{
    QString reason;
    uint deadlineMs = 0;
};

bool parseHostContext(const QJsonObject &payload, HostContextMessage *message, QString *error);
bool parseAttached(const QJsonObject &payload, AttachedMessage *message, QString *error);
bool parseAppearanceChanged(const QJsonObject &payload, AppearanceMessage *message, QString *error);
bool parseVisibilityChanged(const QJsonObject &payload, VisibilityMessage *message, QString *error);
bool parseCloseResponse(const QJsonObject &payload, CloseResponseMessage *message, QString *error);
bool parseShutdown(const QJsonObject &payload, ShutdownMessage *message, QString *error);
bool parsePing(const QJsonObject &payload, QString *nonce, QString *error);
bool parseFocusRequest(const QJsonObject &payload, QString *requestId, QString *error);

// "light", "dark" or "system".
bool isEmbeddedTheme(const QString &theme);
// Exactly 32 lower-case hexadecimal digits: the id of a focus request and of its answer.
bool isFocusRequestId(const QString &requestId);
