// Worker threads that read host files for the program: the program's own
// state stays on its one thread, the workers only read and compute.
#include "platform/dos/dos_internal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace {

int g_workers = 0; // 0: not decided yet

int decide_workers() {
    if (const char* v = std::getenv("TWNTHREADS")) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (end != v && *end == 0 && n >= 1 && n <= 64) return int(n);
    }
    int cpus = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    if (cpus <= 0) cpus = int(std::thread::hardware_concurrency());
    if (cpus <= 0) cpus = 1;
    return cpus < 8 ? cpus : 8;
}

struct Run {
    size_t count;
    void (*work)(void*, size_t);
    void* context;
    std::atomic<size_t> next{0};
};

void take_items(Run* run) {
    for (;;) {
        if (dos_pending_signal() != 0) return;
        const size_t i = run->next.fetch_add(1, std::memory_order_relaxed);
        if (i >= run->count) return;
        run->work(run->context, i);
    }
}

void* worker(void* run) {
    take_items(static_cast<Run*>(run));
    return nullptr;
}

} // namespace

int dos_worker_count() {
    if (g_workers == 0) g_workers = decide_workers();
    return g_workers;
}

void dos_parallel_for(size_t count, void (*work)(void* context, size_t index), void* context,
                      size_t items_per_thread) {
    if (count == 0) return;
    Run run{count, work, context};
    // A few small items are not worth a thread each.
    size_t threads = size_t(dos_worker_count());
    if (items_per_thread == 0) items_per_thread = 1;
    if (threads > count / items_per_thread) threads = count / items_per_thread;
    if (threads <= 1) {
        take_items(&run);
        return;
    }
    dosi::note_read_denials(true);
    // The workers start with every signal blocked, so a SIGTERM, a SIGHUP
    // or the terminal's signals are always taken by this thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    // A thread the host will not give is work for the others.
    pthread_t pool[64];
    size_t started = 0;
    for (size_t t = 1; t < threads; ++t)
        if (pthread_create(&pool[started], nullptr, worker, &run) == 0) ++started;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    take_items(&run);
    for (size_t t = 0; t < started; ++t)
        pthread_join(pool[t], nullptr);
    dosi::note_read_denials(false);
}
