// Hands work from any thread to the user-interface thread. The work travels
// through a queue under a std::mutex and only an empty wake-up event goes
// through Qt's event queue, so the hand-over is visible to the thread
// sanitizer (Qt's own locking is not instrumented) and the work's captured
// values are never read before the worker has finished writing them.
#pragma once

#include <QPointer>
#include <functional>

class QObject;

// Runs fn in the user-interface thread, later, from its event loop. With a
// context, fn is dropped when the context is destroyed before it runs.
void PostToUiThread(std::function<void()> fn, QObject *context = nullptr);
// Makes the hand-overs' receiver in the calling thread, which must be the
// user-interface thread. The application calls it at its start, so the
// receiver never comes from a worker that happens to post first.
void PrepareUiThreadPost();

// Runs fn on a thread made for it and let go (a new thread, so everything
// written before the call is visible there without further locking). False
// when the system gives no thread; fn has not run then.
bool StartDetachedWorker(std::function<void()> fn);
// Waits until the workers started with StartDetachedWorker have ended, up to
// timeoutMs; false when some still run. For tests and orderly shutdowns.
bool WaitForDetachedWorkers(int timeoutMs);
