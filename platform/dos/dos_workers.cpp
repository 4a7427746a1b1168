// Worker threads that read host files for the program: the program's own
// state stays on its one thread, the workers only read and compute.
#include "platform/dos/dos_internal.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <cstdlib>
#include <linux/close_range.h>
#include <pthread.h>
#include <unistd.h>
#include <sched.h>
#include <thread>

namespace dosi {
thread_local bool t_own_files = false;
}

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

// The workers, started on first use and kept for the run: a batch of a
// few small items (a walk's next directories) costs a wake-up instead of a
// thread start. A worker joins a batch only while the batch is open; the
// caller closes it when its own share is done and waits for those that
// joined.
struct Pool {
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable done;
    Run* run = nullptr;
    uint64_t batch = 0; // number of the current batch
    size_t wanted = 0;  // workers the current batch may take
    size_t joined = 0;  // workers that joined it
    size_t busy = 0;    // workers still working on it
    size_t started = 0; // workers running
    size_t ready = 0;   // workers past setting up their descriptors
};
// Never destroyed: the workers wait on it until the process ends.
Pool& g_pool = *new Pool;

// Closes the copies of the program's descriptors in a worker's own table.
// Kernels before 5.9 have no close_range: the table's entries are listed.
void close_copies() {
    if (close_range(3, ~0u, 0) == 0) return;
    std::vector<int> copies;
    if (DIR* d = opendir("/proc/thread-self/fd")) {
        while (const dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (fd >= 3 && fd != dirfd(d)) copies.push_back(fd);
        }
        closedir(d);
    }
    for (int fd : copies)
        close(fd);
}

void* worker(void*) {
    // A table of descriptors of its own: opening and closing files on
    // several threads no longer takes the process's one table lock, and
    // the program thread's calls find its table unshared.
    if (unshare(CLONE_FILES) == 0) {
        close_copies();
        dosi::t_own_files = true;
    }
    std::unique_lock<std::mutex> lock(g_pool.m);
    ++g_pool.ready;
    g_pool.done.notify_all();
    uint64_t seen = 0;
    for (;;) {
        g_pool.wake.wait(lock, [&] {
            return g_pool.run && g_pool.batch != seen && g_pool.joined < g_pool.wanted;
        });
        seen = g_pool.batch;
        ++g_pool.joined;
        ++g_pool.busy;
        Run* run = g_pool.run;
        lock.unlock();
        take_items(run);
        lock.lock();
        if (--g_pool.busy == 0) g_pool.done.notify_one();
    }
    return nullptr;
}

// Starts workers up to want; the host may give fewer.
void start_workers(size_t want) {
    if (g_pool.started >= want) return;
    // The workers start with every signal blocked, so a SIGTERM, a SIGHUP
    // or the terminal's signals are always taken by the program thread.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    while (g_pool.started < want) {
        pthread_t t;
        if (pthread_create(&t, nullptr, worker, nullptr) != 0) break;
        pthread_detach(t);
        ++g_pool.started;
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // A worker copies the descriptors open when it sets up its table and
    // closes the copies at once; until every worker has, a descriptor the
    // program closes could stay open there (a pipe would not see its end).
    std::unique_lock<std::mutex> lock(g_pool.m);
    g_pool.done.wait(lock, [] { return g_pool.ready == g_pool.started; });
}

} // namespace

int dos_worker_count() {
    if (g_workers == 0) g_workers = decide_workers();
    return g_workers;
}

namespace {

// Hands run to up to wanted workers, started if need be.
void publish(Run* run, size_t wanted) {
    start_workers(wanted);
    {
        std::lock_guard<std::mutex> lock(g_pool.m);
        g_pool.run = run;
        ++g_pool.batch;
        g_pool.wanted = wanted;
        g_pool.joined = 0;
    }
    g_pool.wake.notify_all();
}

// Takes what the workers have not begun of the batch published, closes it
// (a worker that wakes from now on waits for the next batch) and waits for
// those that joined.
void finish(Run* run) {
    take_items(run);
    std::unique_lock<std::mutex> lock(g_pool.m);
    g_pool.wanted = g_pool.joined;
    g_pool.done.wait(lock, [] { return g_pool.busy == 0; });
    g_pool.run = nullptr;
}

// The one batch the workers may be working through while the program
// thread goes on.
struct Async {
    Run run{0, nullptr, nullptr};
    bool active = false;
};
Async& g_async = *new Async;

} // namespace

void dosi::parallel_start(size_t count, void (*work)(void* context, size_t index), void* context) {
    parallel_finish();
    Run& run = g_async.run;
    run.count = count;
    run.work = work;
    run.context = context;
    run.next.store(0, std::memory_order_relaxed);
    const size_t workers = size_t(dos_worker_count()) - 1;
    if (count == 0 || workers == 0) {
        take_items(&run);
        return;
    }
    publish(&run, std::min(workers, count));
    g_async.active = true;
}

bool dosi::parallel_done() {
    if (!g_async.active) return true;
    if (g_async.run.next.load(std::memory_order_relaxed) < g_async.run.count) return false;
    std::lock_guard<std::mutex> lock(g_pool.m);
    return g_pool.busy == 0;
}

void dosi::parallel_finish() {
    if (!g_async.active) return;
    finish(&g_async.run);
    g_async.active = false;
}

void dos_parallel_for(size_t count, void (*work)(void* context, size_t index), void* context,
                      size_t items_per_thread) {
    dosi::parallel_finish();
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
    publish(&run, threads - 1);
    finish(&run);
    dosi::note_read_denials(false);
}
