/*
 * Maps a link type to a freshly allocated adaptor with no QObject parent, so nothing but the
 * caller deletes it; a value outside the cases, such as -1, gives null.
 */
#include "linkadaptorfactory.h"

#include "linkadaptor.h"
#include "linkble.h"
#include "linkj.h"
#include "linkserial.h"
#include "linktcpc.h"
#include "linktcps.h"
#include "linktype.h"
#include "linku.h"

CLinkAdaptor *CreateLinkAdaptor(int linkType)
{
    switch (linkType) {
    case LINK_JLINK:
        return new CLinkJ;
    case LINK_ULINK:
        return new CLinkU;
    case LINK_SERIAL:
        return new CLinkSerial;
    case LINK_BLE:
        return new CLinkBLE;
    case LINK_TCP_SERVER:
        return new CLinkTcpS;
    case LINK_TCP_CLIENT:
        return new CLinkTcpC;
    default:
        return nullptr;
    }
}
