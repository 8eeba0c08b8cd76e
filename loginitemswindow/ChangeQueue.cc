#include "ChangeQueue.h"

#include "ListLockWait.h"
#include "ListScope.h"
#include "LoginItemsNames.h"
#include "MessageDetail.h"
#include "SaveProblem.h"

#include <deque>
#include <memory>

#include <libintl.h>

#define _(text) gettext(text)

namespace {

struct Queued {
    Change change;
    GCancellable *cancellable;  // owned
    ChangeEnd end = ChangeEnd::kFailed;
    std::string error;
    ~Queued() { g_object_unref(cancellable); }
};

std::deque<std::unique_ptr<Queued>> gQueue;
bool gRunning = false;

constexpr int kLockTimeoutMs = 10000;  // as long as the preferences service waits

std::string LockProblem(const Scope &scope) {
    std::string problem = DescribeSaveProblem(scope);
    if (problem.empty() || problem.find("locked") != std::string::npos) {
        return _("Nothing was changed: another program holds your login-item list. Try again once it is done.");
    }
    return WithDetail(_("Nothing was changed: your login-item list cannot be locked."), problem);
}

// In the worker: a wait for the list's lock that Cancel can end, then the
// lock (re-entrant within the process, so the change's own locked step
// uses the one held here), then the change unless it was cancelled by then.
void RunInThread(GTask *task, gpointer, gpointer data, GCancellable *) {
    auto *queued = static_cast<Queued *>(data);
    Scope scope = ScopeFor(false);
    bool locked = false;
    if (queued->change.ownList) {
        switch (WaitForListLock(queued->cancellable, kLockTimeoutMs)) {
            case LockWait::kCancelled:
                queued->end = ChangeEnd::kCancelled;
                g_task_return_boolean(task, TRUE);
                return;
            case LockWait::kHeld:
                queued->end = ChangeEnd::kFailed;
                queued->error = LockProblem(scope);
                g_task_return_boolean(task, TRUE);
                return;
            case LockWait::kFree:
                break;
        }
        locked = _CFPreferencesLockDomain(kLoginItemsDomain, scope.user, scope.host);
        if (!locked) {
            queued->end = ChangeEnd::kFailed;
            queued->error = LockProblem(scope);
            g_task_return_boolean(task, TRUE);
            return;
        }
    }
    if (g_cancellable_is_cancelled(queued->cancellable)) {
        queued->end = ChangeEnd::kCancelled;
    } else {
        queued->end = queued->change.run(&queued->error) ? ChangeEnd::kDone : ChangeEnd::kFailed;
    }
    if (locked) _CFPreferencesUnlockDomain(kLoginItemsDomain, scope.user, scope.host);
    g_task_return_boolean(task, TRUE);
}

void StartNext();

void OnEnded(GObject *, GAsyncResult *result, gpointer) {
    auto *queued = static_cast<Queued *>(g_task_get_task_data(G_TASK(result)));
    std::unique_ptr<Queued> done = std::move(gQueue.front());
    gQueue.pop_front();
    gRunning = false;
    done->change.ended(queued->end, queued->error);
    StartNext();
}

void StartNext() {
    // Those cancelled while queued end at once, in order.
    while (!gRunning && !gQueue.empty()) {
        Queued *next = gQueue.front().get();
        if (g_cancellable_is_cancelled(next->cancellable)) {
            std::unique_ptr<Queued> dropped = std::move(gQueue.front());
            gQueue.pop_front();
            dropped->change.ended(ChangeEnd::kCancelled, "");
            continue;
        }
        gRunning = true;
        GTask *task = g_task_new(nullptr, nullptr, OnEnded, nullptr);
        g_task_set_task_data(task, next, nullptr);
        g_task_run_in_thread(task, RunInThread);
        g_object_unref(task);
    }
}

}  // namespace

GCancellable *QueueChange(Change change) {
    auto queued = std::make_unique<Queued>();
    queued->change = std::move(change);
    queued->cancellable = g_cancellable_new();
    GCancellable *handle = G_CANCELLABLE(g_object_ref(queued->cancellable));
    gQueue.push_back(std::move(queued));
    // Started from the main loop, never from inside the handler that asked:
    // a change that ends at once must not reach back into that handler.
    g_idle_add(+[](gpointer) {
        StartNext();
        return G_SOURCE_REMOVE;
    }, nullptr);
    return handle;
}
