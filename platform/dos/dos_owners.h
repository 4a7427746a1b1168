// Owners of the DOS resources a caller must give back on every return
// path: an open handle is closed and a find-first search finished when its
// owner goes out of scope.
#pragma once

#include "platform/dos/dos.h"

// An open DOS handle (-1: none). close() gives it back early and returns
// dos_close's code; release() hands it to the caller, who closes it.
class DosHandle {
  public:
    DosHandle() = default;
    explicit DosHandle(int handle) : handle_(handle) {}
    DosHandle(const DosHandle&) = delete;
    DosHandle& operator=(const DosHandle&) = delete;
    ~DosHandle() { close(); }

    int get() const { return handle_; }
    bool is_open() const { return handle_ >= 0; }
    // Where dos_open and dos_create store the handle they open.
    int* out() {
        close();
        return &handle_;
    }
    int close() {
        if (handle_ < 0) return 0;
        const int rc = dos_close(handle_);
        handle_ = -1;
        return rc;
    }
    int release() {
        const int handle = handle_;
        handle_ = -1;
        return handle;
    }

  private:
    int handle_ = -1;
};

// A handle a record keeps beyond one call (a swap file, the capture file,
// an open archive): closed when open and set to -1, so it is never closed
// twice. Returns dos_close's code (0 when it was not open).
inline int dos_close_kept(int* handle) {
    if (*handle < 0) return 0;
    const int rc = dos_close(*handle);
    *handle = -1;
    return rc;
}

// A find-first search: the slot of a search left before its end is freed
// when the owner goes (a search that ran to its end holds none). close()
// frees it early; the found entry stays readable.
struct DosSearch {
    DosFind find;

    DosSearch() = default;
    DosSearch(const DosSearch&) = delete;
    DosSearch& operator=(const DosSearch&) = delete;
    ~DosSearch() { close(); }

    void close() { dos_find_close(&find); }
};
