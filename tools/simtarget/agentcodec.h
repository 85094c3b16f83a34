#pragma once

#include <QByteArray>
#include <QtGlobal>

// One request as the firmware's packet agent decodes it.
struct AgentRequest
{
    quint8 seq = 0;
    quint8 command = 0; // PacketFrame::CMD_READ or CMD_WRITE
    quint32 addr = 0;
    int size = 0;       // read: the requested count; write: the data length
    QByteArray data;    // write: the data
};

// The agent's side of the "h" frames: cuts request frames out of a received byte stream,
// decodes them and builds the replies.
class CAgentCodec
{
public:
    // Takes the first complete frame off stream; bytes before a start byte are dropped. False
    // while no complete frame is buffered.
    static bool TakeFrame(QByteArray &stream, QByteArray &frame);
    // False for a frame that is not a well-formed read or write request (too short, wrong
    // check byte, unknown command, a read whose length is not 6); such requests get no answer.
    static bool DecodeRequest(const QByteArray &frame, AgentRequest &request);
    // The reply frame: seq, the command echoed in byte 4, then body.
    static QByteArray ReplyFrame(quint8 seq, quint8 command, const QByteArray &body);
};
