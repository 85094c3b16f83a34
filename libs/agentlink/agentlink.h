#pragma once

// Public interface of the agentlink library.
#include "agentlink_global.h"
#include "agentlinkcallevent.h"
#include "agentlinkcancellationstate.h"
#include "agentlinkevents.h"
#include "itoolhandler.h"
#include "mcprequestexaminer.h"
#include "mcpserver.h"
#include "securerandom.h"
#include "strictjson.h"
