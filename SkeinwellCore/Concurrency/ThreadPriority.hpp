#pragma once

namespace skeinwell::ThreadPriority {

// Lowers the calling thread's scheduling priority to `niceness` (the "nice"
// value, higher is lower priority). A thread that already runs lower keeps
// its priority; a failure is ignored, since priority is only a hint.
void lowerTo(int niceness);

} // namespace skeinwell::ThreadPriority
