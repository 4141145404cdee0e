// The component framework in one include: lists, string lists, streams, persistent objects,
// components, the published-property registry, stored forms and threads.
#pragma once

#include "host/classes/Component.h"
#include "host/classes/Errors.h"
#include "host/classes/Filer.h"
#include "host/classes/FormText.h"
#include "host/classes/List.h"
#include "host/classes/Object.h"
#include "host/classes/Persistent.h"
#include "host/classes/Set.h"
#include "host/classes/Stream.h"
#include "host/classes/Streaming.h"
#include "host/classes/StringList.h"
#include "host/classes/Thread.h"
#include "host/classes/TypInfo.h"
