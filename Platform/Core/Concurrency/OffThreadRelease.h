#pragma once

// A thread or queue cannot be torn down from one of its own jobs: the teardown waits for the
// thread to end. Where the last reference may go inside such a job, it is handed to the main
// executor, which lets it go on a later turn.

#include <memory>

namespace corvaline {

class RunLoopThread;
class SerialQueue;

void releaseRunLoopThread(std::shared_ptr<RunLoopThread> thread);
void releaseSerialQueue(std::shared_ptr<SerialQueue> queue);

}  // namespace corvaline
