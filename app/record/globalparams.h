#pragma once

#include <QString>

// The process-wide connection and run parameters, with their defaults at program start. The
// project file stores each field under its own name. Written only on the GUI thread (the
// connection and settings dialogs, opening a project); the link layer reads the link fields
// when it opens a link.
struct GlobalParams
{
    int linkType = 0;            // a LinkType; any other value selects no link
    unsigned int jClock = 5000000;
    unsigned int uClock = 1000000;
    QString commPort;
    QString commBaud = QStringLiteral("9600");
    QString bleName;
    QString localIP;
    QString localPort;
    QString remoteIP;
    QString remotePort;
    QString rttAddr = QStringLiteral("20000000"); // hexadecimal
    unsigned int rttFreq = 16000;  // Hz
    unsigned int rttInterval = 5;  // ms, 5..50
    int sampleInterval = 1;        // ms
    int uiInterval = 20;           // ms
    int maxPoint = 20;             // units of 10,000 points
    bool checkAxf = true;

    // The points a curve may hold, as maxPoint says them.
    double CurvePointLimit() const { return double(maxPoint) * 10000.0; }
};

// The one instance; it lives for the whole process.
extern GlobalParams g_globalParams;
