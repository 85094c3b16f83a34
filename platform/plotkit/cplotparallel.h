#pragma once

#include <functional>

// Runs work(0) .. work(count - 1), each once, on the calling thread and on the worker threads
// of the plots' own pool, and returns when all have run. The calling thread takes its share
// rather than waiting idle, and never waits for a worker that has not begun: what no worker
// has taken by then, it does itself. The calls must not depend on each other's order.
void RunPlotWork(int count, const std::function<void(int)> &work);

// Runs main on the calling thread while side runs on one of the plots' workers, and returns
// when both have run. When no worker has begun side by the time main is done, the calling
// thread runs it itself. Main may itself run work on the plots' workers.
void RunPlotAlongside(const std::function<void()> &main, const std::function<void()> &side);

// Has every worker thread of the plots' pool started, unless they run already, and returns at
// once. A thread takes a millisecond or more to start, on a loaded machine many, which work
// that is known to come (a curve long enough to analyse, a window opening) pays here ahead
// rather than in its user's wait. The workers then stay for the rest of the process, idle until
// asked. Any thread.
void StartPlotWorkers();
