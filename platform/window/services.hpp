// Internals shared by the window front end's files: the channel between the
// computation thread and the toolkit thread, and how a fatal failure stops
// the computation thread.
#pragma once

#include "platform/window/channel.hpp"

namespace platform::window {

// The front end's one channel, for the whole process.
Channel& channel();

// Thrown on the computation thread when a fatal data-file failure ends the
// run; the thread's top level catches it. It carries nothing: the report has
// already been handed to the channel.
struct RunStopped {};

}  // namespace platform::window
