#pragma once

// The whole concurrency layer: executors, tasks, cancellation, continuations,
// sleeps, streams, queues, threads, locks and the clock.

#include "Platform/Core/Concurrency/Async.h"
#include "Platform/Core/Concurrency/AsyncStream.h"
#include "Platform/Core/Concurrency/Clock.h"
#include "Platform/Core/Concurrency/Continuation.h"
#include "Platform/Core/Concurrency/Executor.h"
#include "Platform/Core/Concurrency/Locked.h"
#include "Platform/Core/Concurrency/MainRunLoop.h"
#include "Platform/Core/Concurrency/MainThread.h"
#include "Platform/Core/Concurrency/Misuse.h"
#include "Platform/Core/Concurrency/RunLoopThread.h"
#include "Platform/Core/Concurrency/SerialQueue.h"
#include "Platform/Core/Concurrency/SerialQueueStep.h"
#include "Platform/Core/Concurrency/Sleep.h"
#include "Platform/Core/Concurrency/Task.h"
#include "Platform/Core/Concurrency/TestExecutor.h"
