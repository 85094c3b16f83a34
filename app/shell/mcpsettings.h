#pragma once

#include <QString>
#include <QtGlobal>

// The MCP service's settings in the program's settings file (section "MCP"): whether it starts
// with the program, its loopback port, and the API key it expects when authentication is on.
//
// The key belongs to the installation: the first read makes one from the system's random
// source (128 bits, as 32 hexadecimal digits) and stores it, and the settings file that holds
// it is kept readable and writable by its owner only. The key is never logged.
class CMcpSettings
{
public:
    static constexpr int DEFAULT_ENABLE = 1;
    static constexpr int DEFAULT_PORT = 9124;
    // Clients present the key unless the settings file says AUTH=0.
    static constexpr int DEFAULT_AUTH = 1;
    static constexpr int KEY_BYTES = 16;

    // The settings file in use (GetIniFile) unless one is given.
    explicit CMcpSettings(const QString &file = QString());

    // The absolute path of the settings file, where clients read the key.
    QString FilePath() const;

    bool IsEnabled() const;
    int Port() const;
    bool IsAuthRequired() const;
    void SetEnabled(bool enabled);
    void SetPort(int port);

    // The stored key; made and stored first when there is none. A key that could not be
    // stored (the settings file refused, or its folder not writable) holds for the rest of the
    // run; unsaved then tells why, and is empty otherwise.
    QString ApiKey(QString *unsaved = nullptr);
    // Why the key in force is not in the settings file; empty when it is.
    QString UnsavedReason() const;

    // A new key: KEY_BYTES from the system's random source in lower-case hexadecimal.
    static QString NewApiKey();

private:
    QString m_file;
};
