// The headers that nearly every file of the client includes and that cost most of its compile
// time: KJ's promises, Cap'n Proto's capabilities and messages, and the generated schemas'
// classes. The build precompiles them once (CMakeLists.txt beside this file); each file still
// includes what it uses, so that it compiles without them too.
#pragma once

#include <capnp/capability.h>
#include <capnp/message.h>
#include <kj/async.h>
#include <kj/debug.h>
#include <kj/timer.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bookmark.capnp.h"
#include "debugger.capnp.h"
#include "filter.capnp.h"
#include "memory_history.capnp.h"
#include "memory_watcher.capnp.h"
#include "ossi.capnp.h"
#include "prototypes.capnp.h"
#include "search_in_memory.capnp.h"
#include "session.capnp.h"
#include "stack_events.capnp.h"
#include "stack_events/calltree.capnp.h"
#include "stack_events/events_iterator.capnp.h"
#include "stack_events/types.capnp.h"
#include "trace/registers.capnp.h"
#include "trace/types.capnp.h"
#include "typeinfo.capnp.h"
