// The paged stores: swap files of fixed-size pages, a few of them resident,
// least-recently-used replacement. The resident pages are found through a
// small hash table of the pages held (sized by the slots, not by the store)
// and kept in a list by recency, so neither a lookup nor a replacement
// searches the slots, and what a store keeps in memory does not grow with
// what it holds. The pages the stores keep beyond their first ones come
// from one budget for all stores together.
//
// A store hands out addresses by appending at `end`; a record that does not
// fit the rest of the current page starts the next page, so records never
// straddle a page boundary and a page can be written and read back whole.
// The file offset of a page equals its address.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/dos/dos_owners.h"
#include "twn/core/drives.h"
#include "twn/core/mask.h"
#include "twn/core/services.h"
#include "twn/store/store.h"

namespace {

constexpr int32_t NO_SLOT = -1;

struct PageSlot {
    uint32_t page_address = 0; // a multiple of page_size
    uint16_t used = 0;         // bytes handed out; page_size for a page read back; 0 = none yet
    uint16_t changed = 0;      // buffer differs from the file
    bool holds = false;        // the slot holds the page at page_address
    int32_t older = NO_SLOT;   // neighbours in the recency list
    int32_t newer = NO_SLOT;
    std::unique_ptr<uint8_t[]> buffer;
};

struct Store {
    bool live = false;
    uint16_t page_count = 0; // pages resident at least (all made at creation)
    uint16_t page_size = 0;
    uint8_t page_shift = 0; // page_size == 1 << page_shift: page numbers without a division
    uint32_t page_mask = 0;
    uint32_t end = 0;
    uint16_t current_slot = 0;
    char swap_path[DOS_PATH_FIELD] = "";
    int file_handle = -1;
    uint32_t position = 0; // where the last page move ended
    std::vector<PageSlot> slots;
    // Recency list through the slots: least recently used first.
    int32_t oldest = NO_SLOT;
    int32_t newest = NO_SLOT;
    // The slots holding a page, by page number: open addressing with
    // linear probing, at most half full; NO_SLOT marks a free entry.
    std::vector<int32_t> page_slot;
    // Growth: beyond page_count, one more slot for every share_divisor
    // pages the store holds, up to max_slots (0: no growth), while the
    // program-wide budget has room.
    uint16_t share_divisor = 0;
    uint32_t max_slots = 0;
    // Slots that have held nothing since the last reset, lowest on top.
    std::vector<uint16_t> fresh;
};

std::array<Store, VM_MAX_STORES> g_stores;

// Bytes of the pages all stores keep beyond their first page_count ones,
// and how many such bytes they may keep together.
uint64_t g_grown_bytes = 0;
uint64_t g_growth_budget = UINT64_MAX;

Store* get(int store) {
    if (store < 0 || store >= VM_MAX_STORES || !g_stores[store].live) return nullptr;
    return &g_stores[store];
}

void unlink(Store& s, int32_t slot) {
    PageSlot& p = s.slots[size_t(slot)];
    if (p.older != NO_SLOT)
        s.slots[size_t(p.older)].newer = p.newer;
    else
        s.oldest = p.newer;
    if (p.newer != NO_SLOT)
        s.slots[size_t(p.newer)].older = p.older;
    else
        s.newest = p.older;
    p.older = p.newer = NO_SLOT;
}

void link_newest(Store& s, int32_t slot) {
    PageSlot& p = s.slots[size_t(slot)];
    p.older = s.newest;
    p.newer = NO_SLOT;
    if (s.newest != NO_SLOT)
        s.slots[size_t(s.newest)].newer = slot;
    else
        s.oldest = slot;
    s.newest = slot;
}

void make_most_recent(Store& s, uint16_t slot) {
    if (s.newest == slot) return;
    unlink(s, slot);
    link_newest(s, slot);
}

uint16_t take_least_recent(Store& s) {
    uint16_t victim = uint16_t(s.oldest);
    make_most_recent(s, victim);
    return victim;
}

size_t page_hash(const Store& s, uint32_t page) {
    return size_t(page * 0x9E3779B1u) & (s.page_slot.size() - 1);
}

int32_t resident_slot(const Store& s, uint32_t base) {
    const uint32_t page = base >> s.page_shift;
    const size_t mask = s.page_slot.size() - 1;
    for (size_t i = page_hash(s, page);; i = (i + 1) & mask) {
        const int32_t slot = s.page_slot[i];
        if (slot == NO_SLOT) return NO_SLOT;
        if (s.slots[size_t(slot)].page_address == base) return slot;
    }
}

void table_insert(Store& s, int32_t slot) {
    const size_t mask = s.page_slot.size() - 1;
    size_t i = page_hash(s, s.slots[size_t(slot)].page_address >> s.page_shift);
    while (s.page_slot[i] != NO_SLOT)
        i = (i + 1) & mask;
    s.page_slot[i] = slot;
}

// Takes a slot out of the table, moving back the entries after it that
// their probe would otherwise no longer reach.
void table_erase(Store& s, int32_t slot) {
    const size_t mask = s.page_slot.size() - 1;
    size_t i = page_hash(s, s.slots[size_t(slot)].page_address >> s.page_shift);
    while (s.page_slot[i] != slot)
        i = (i + 1) & mask;
    for (size_t j = (i + 1) & mask; s.page_slot[j] != NO_SLOT; j = (j + 1) & mask) {
        const size_t home =
            page_hash(s, s.slots[size_t(s.page_slot[j])].page_address >> s.page_shift);
        // The entry at j may fill the gap at i when its home is not in (i, j].
        if (((j - home) & mask) >= ((j - i) & mask)) {
            s.page_slot[i] = s.page_slot[j];
            i = j;
        }
    }
    s.page_slot[i] = NO_SLOT;
}

// Sizes the table for the slots the store has: at least twice as many
// entries, so probes stay short.
void table_fit(Store& s) {
    size_t size = 16;
    while (size < s.slots.size() * 2)
        size *= 2;
    if (size <= s.page_slot.size()) return;
    s.page_slot.assign(size, NO_SLOT);
    for (size_t i = 0; i < s.slots.size(); ++i)
        if (s.slots[i].holds) table_insert(s, int32_t(i));
}

// Binds a slot to the page at base (forgetting the page it held).
void bind(Store& s, uint16_t slot, uint32_t base) {
    PageSlot& p = s.slots[slot];
    if (p.holds) table_erase(s, slot);
    p.page_address = base;
    p.holds = true;
    table_insert(s, slot);
}

// A new slot when the store may keep one more page resident; -1 otherwise
// (or when no memory is left for it: the store then reuses its pages).
int32_t grow(Store& s) {
    if (s.share_divisor == 0 || s.slots.size() >= s.max_slots) return NO_SLOT;
    const uint32_t pages = s.end / s.page_size + 1;
    if (s.slots.size() >= s.page_count + pages / s.share_divisor) return NO_SLOT;
    if (g_grown_bytes + s.page_size > g_growth_budget) return NO_SLOT;
    PageSlot slot;
    slot.buffer.reset(new (std::nothrow) uint8_t[s.page_size]);
    if (!slot.buffer) return NO_SLOT;
    std::memset(slot.buffer.get(), 0, s.page_size);
    s.slots.push_back(std::move(slot));
    g_grown_bytes += s.page_size;
    table_fit(s);
    const int32_t number = int32_t(s.slots.size() - 1);
    link_newest(s, number);
    return number;
}

enum class VmFailure { SEEK, READ, WRITE };

// A swap file failure ends the program: the user sees what went wrong and
// the program exits with the DOS error number (4, the swap-file code, when
// the failure carries none, so that a failed run never reports success).
[[noreturn]] void vm_fatal(VmFailure failure, int error) {
    static bool in_fatal = false;
    if (in_fatal) dos_exit(error != 0 ? error : 4);
    in_fatal = true;

    const bool critical = critical_flag_set();
    const char* message = nullptr;
    switch (failure) {
    case VmFailure::SEEK:
        message = critical ? "Virtual memory file CRITICAL SEEK error..."
                           : "Virtual memory file SEEK error...";
        break;
    case VmFailure::READ:
        message = critical ? "Virtual memory file CRITICAL READ error..."
                           : "Virtual memory file READ error...";
        break;
    case VmFailure::WRITE:
        message = critical ? "Virtual memory file CRITICAL WRITE error..."
                           : "Virtual memory file WRITE error...";
        break;
    }

    const char* library_text = error != 0 ? dos_error_text(error) : nullptr;
    DosDiskSpace space{};
    if (dos_disk_space(g_state.working_disk, &space) == 0 &&
        space.free_bytes < 2 * uint64_t(space.block_bytes)) {
        error = 0;
        library_text = "Your disk may be full";
    }

    if (library_text != nullptr && library_text[0] != '\0') {
        char text[60];
        std::snprintf(text, sizeof text, "%s", library_text);
        show_message("");
        alert(message);
        show_message("TWN must exit now...");
        alert(text);
    } else {
        show_message("TWN must exit now...");
        alert(message);
    }
    show_exit_screen_hook();
    dos_exit(error != 0 ? error : 4);
}

// A page moves with one positioned read or write; the handle's own file
// position is not used, so `position` records where the last page move
// ended (what a shell that closes the file is given back).
void write_slot(Store& s, PageSlot& slot) {
    uint32_t done = 0;
    int rc = dos_write_at(s.file_handle, slot.page_address, slot.buffer.get(), s.page_size, &done);
    if (rc != 0 || done < s.page_size)
        vm_fatal(rc == DOS_E_FUNCTION ? VmFailure::SEEK : VmFailure::WRITE,
                 rc); // position out of range
    s.position = slot.page_address + s.page_size;
    slot.changed = 0;
}

void read_slot(Store& s, PageSlot& slot) {
    uint32_t done = 0;
    int rc = dos_read_at(s.file_handle, slot.page_address, slot.buffer.get(), s.page_size, &done);
    if (rc != 0 || done < s.page_size)
        vm_fatal(rc == DOS_E_FUNCTION ? VmFailure::SEEK : VmFailure::READ, rc);
    s.position = slot.page_address + done;
    slot.used = uint16_t(done);
}

// Starts a new page at the store's end in a slot and hands out its first
// size bytes, zeroed: the page after the last one begun, unless the end
// lies just at a page boundary.
void* open_page(Store& s, uint16_t slot_index, uint16_t size, uint32_t* address) {
    if ((s.end & ~s.page_mask) != 0) s.end = (s.end + s.page_size) & s.page_mask;
    bind(s, slot_index, s.end);
    PageSlot& slot = s.slots[slot_index];
    slot.used = size;
    slot.changed = 0;
    std::memset(slot.buffer.get(), 0, s.page_size);
    *address = slot.page_address;
    s.end = slot.page_address + size;
    return slot.buffer.get();
}

bool valid_geometry(uint16_t page_count, uint16_t page_size, uint32_t page_mask) {
    if (page_count == 0 || page_size < 4) return false;
    if ((page_size & (page_size - 1)) != 0) return false; // a power of two
    return page_mask == ~uint32_t(page_size - 1);
}

} // namespace

int vm_create(uint16_t page_count, uint16_t page_size, uint32_t page_mask) {
    int number = -1;
    for (int i = 0; i < VM_MAX_STORES; ++i) {
        if (!g_stores[i].live) {
            number = i;
            break;
        }
    }
    if (number < 0) return VM_E_TOO_MANY;
    if (!valid_geometry(page_count, page_size, page_mask)) return VM_E_BAD_GEOMETRY;
    // Two records of one store are held at once (swapping two file records),
    // so a store never keeps fewer than two pages.
    if (page_count < 2) page_count = 2;

    Store s;
    s.page_count = page_count;
    s.page_size = page_size;
    while ((1u << s.page_shift) < page_size)
        ++s.page_shift;
    s.page_mask = page_mask;
    s.slots.resize(page_count);
    for (uint16_t i = 0; i < page_count; ++i) {
        s.slots[i].buffer.reset(new (std::nothrow) uint8_t[page_size]);
        if (!s.slots[i].buffer) return VM_E_NO_MEMORY; // everything obtained is released
        std::memset(s.slots[i].buffer.get(), 0, page_size);
        link_newest(s, i);
    }
    for (uint16_t i = page_count; i-- > 0;)
        s.fresh.push_back(i);
    table_fit(s);

    // The swap file is held for the run, so that another TWN on this disk
    // never takes it for the leftover of a killed run; a name another TWN
    // took between the search and the creation is searched again.
    int handle = -1;
    for (int attempt = 0;; ++attempt) {
        std::string path = make_unique_name("VIRT%d.TWN");
        if (path.empty() || path.size() > DOS_MAX_PATH) return VM_E_CREATE_FILE;
        std::snprintf(s.swap_path, sizeof s.swap_path, "%s", path.c_str());
        const int rc = dos_create_temp(s.swap_path, &handle);
        if (rc == 0) break;
        if (rc != DOS_E_FILE_EXISTS || attempt >= 100) return VM_E_CREATE_FILE;
    }
    s.file_handle = handle;
    s.live = true;
    g_stores[number] = std::move(s);
    return number;
}

void* vm_alloc(int store, uint16_t size, uint32_t* address) {
    Store* sp = get(store);
    if (sp == nullptr) return nullptr;
    Store& s = *sp;
    critical_flag_clear();
    if (size > s.page_size) return nullptr;

    // The page where the store currently ends, when it is resident: the
    // page holding end, or the one just before it when end is on a page
    // boundary.
    for (uint32_t at : {s.end, s.end - 1}) {
        if (at == 0xFFFFFFFFu) continue;
        const int32_t found = resident_slot(s, at & s.page_mask);
        if (found == NO_SLOT) continue;
        PageSlot& slot = s.slots[size_t(found)];
        if (slot.page_address + slot.used != s.end) continue;
        if (slot.used + size <= s.page_size) {
            *address = s.end;
            s.end += size;
            uint8_t* p = slot.buffer.get() + slot.used;
            slot.used = uint16_t(slot.used + size);
            return p;
        }
        break;
    }

    // A slot that has held nothing since the last reset, or a new one.
    int32_t chosen = NO_SLOT;
    while (!s.fresh.empty()) {
        const uint16_t candidate = s.fresh.back();
        s.fresh.pop_back();
        if (s.slots[candidate].used == 0 && !s.slots[candidate].holds) {
            chosen = candidate;
            break;
        }
    }
    if (chosen == NO_SLOT) chosen = grow(s);
    if (chosen != NO_SLOT) return open_page(s, uint16_t(chosen), size, address);

    // Evict the least recently used page. A changed victim means the store
    // is filling: every changed page is flushed at once.
    uint16_t victim = take_least_recent(s);
    if (s.slots[victim].changed) {
        for (PageSlot& slot : s.slots) {
            if (slot.changed) write_slot(s, slot);
        }
    }
    return open_page(s, victim, size, address);
}

void* vm_map(int store, uint32_t address) {
    Store* sp = get(store);
    if (sp == nullptr) return nullptr;
    Store& s = *sp;
    critical_flag_clear();
    if (address > s.end) return nullptr;
    const uint32_t base = address & s.page_mask;
    const uint32_t offset = address & ~s.page_mask;

    PageSlot& current = s.slots[s.current_slot];
    if (current.holds && current.page_address == base) {
        make_most_recent(s, s.current_slot);
        return current.buffer.get() + offset;
    }
    const int32_t found = resident_slot(s, base);
    if (found != NO_SLOT) {
        make_most_recent(s, uint16_t(found));
        s.current_slot = uint16_t(found);
        return s.slots[size_t(found)].buffer.get() + offset;
    }

    int32_t chosen = grow(s);
    uint16_t victim = chosen != NO_SLOT ? uint16_t(chosen) : take_least_recent(s);
    PageSlot& slot = s.slots[victim];
    if (slot.changed) write_slot(s, slot);
    bind(s, victim, base);
    slot.changed = 0;
    s.current_slot = victim;
    if (base >= s.end) {
        // The end of the store lies on a page boundary: that page has never
        // been started, so there is nothing in the file to read. It becomes
        // an empty page where the next allocation continues.
        std::memset(slot.buffer.get(), 0, s.page_size);
        slot.used = 0;
    } else {
        read_slot(s, slot);
    }
    return slot.buffer.get() + offset;
}

void vm_mark_changed(int store, uint32_t address) {
    Store* sp = get(store);
    if (sp == nullptr || address > sp->end) return;
    const int32_t found = resident_slot(*sp, address & sp->page_mask);
    if (found != NO_SLOT) sp->slots[size_t(found)].changed = 1;
}

void vm_reset(int store) {
    Store* sp = get(store);
    if (sp == nullptr) return;
    for (PageSlot& slot : sp->slots) {
        slot.page_address = 0;
        slot.used = 0;
        slot.changed = 0;
        slot.holds = false;
        std::memset(slot.buffer.get(), 0, sp->page_size);
    }
    std::fill(sp->page_slot.begin(), sp->page_slot.end(), NO_SLOT);
    sp->fresh.clear();
    for (size_t i = sp->slots.size(); i-- > 0;)
        sp->fresh.push_back(uint16_t(i));
    sp->current_slot = 0;
    sp->end = 0;
}

void vm_destroy(int store) {
    Store* sp = get(store);
    if (sp == nullptr) return;
    if (sp->file_handle != -1) {
        dos_close_kept(&sp->file_handle);
        dos_delete(sp->swap_path);
    } else if (sp->swap_path[0] != '\0') {
        // Closed for a shell that never gave it back: the file may still
        // carry the attributes that protected it, and must not be left.
        dos_set_attr(sp->swap_path, 0);
        dos_delete(sp->swap_path);
    }
    g_grown_bytes -= uint64_t(sp->slots.size() - sp->page_count) * sp->page_size;
    *sp = Store{};
}

int vm_close_file(int store, uint32_t* position) {
    Store* sp = get(store);
    if (sp == nullptr) return DOS_E_INVALID_HANDLE;
    if (position != nullptr) *position = 0;
    if (sp->file_handle == -1) return DOS_E_INVALID_HANDLE;
    if (position != nullptr) *position = sp->position;
    return dos_close_kept(&sp->file_handle);
}

int vm_reopen_file(int store, uint32_t position) {
    Store* sp = get(store);
    if (sp == nullptr) return DOS_E_INVALID_HANDLE;
    if (sp->file_handle != -1) return 0;
    int handle = -1;
    int rc = dos_open(sp->swap_path, DOS_OPEN_READWRITE, &handle);
    if (rc != 0) return rc;
    sp->file_handle = handle;
    uint32_t at = 0;
    rc = dos_seek(handle, int32_t(position), DOS_SEEK_SET, &at);
    if (rc == 0 && at != position) rc = DOS_E_GENERAL_FAILURE;
    if (rc == 0) sp->position = position;
    return rc;
}

uint32_t vm_end(int store) {
    Store* sp = get(store);
    return sp != nullptr ? sp->end : 0;
}

uint16_t vm_page_size(int store) {
    Store* sp = get(store);
    return sp != nullptr ? sp->page_size : 0;
}

const char* vm_swap_path(int store) {
    Store* sp = get(store);
    return sp != nullptr ? sp->swap_path : "";
}

bool vm_exists(int store) {
    return get(store) != nullptr;
}

void vm_set_growth(int store, uint16_t share_divisor, uint32_t max_pages) {
    Store* sp = get(store);
    if (sp == nullptr) return;
    sp->share_divisor = share_divisor;
    // Slot numbers are 16 bits wide.
    sp->max_slots = std::min<uint32_t>(max_pages, 0xFFFF);
}

void vm_set_growth_budget(uint64_t bytes) {
    g_growth_budget = bytes;
}

uint32_t vm_resident_pages(int store) {
    Store* sp = get(store);
    return sp != nullptr ? uint32_t(sp->slots.size()) : 0;
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
    return path;
}

std::string make_unique_name(const char* pattern) {
    // No find-first is made here, so the caller's search in progress is
    // never disturbed.
    char cwd[DOS_PATH_FIELD] = "";
    const int drive = dos_get_drive();
    dos_getcwd(-1, cwd);
    std::string dir;
    dir += char('A' + drive);
    dir += ":\\";
    dir += cwd;

    std::string candidate;
    for (int n = 0; n < 100000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, pattern, n);
        candidate = join_path(dir, name);
        // Anything at all at the name is left alone (a link leading
        // nowhere, a FIFO, a directory: none of them can be used, and what
        // TWN did not make it never removes). That covers everything a
        // find-first with every attribute would find at the name.
        if (dos_name_taken(candidate.c_str())) continue;
        bool taken = false;
        for (int d = 2; d < 26 && !taken; ++d) {
            if (d == drive || !dos_drive_mapped(d)) continue;
            std::string other = candidate;
            other[0] = char('A' + d);
            taken = dos_name_taken(other.c_str());
        }
        if (!taken) return candidate;
    }
    return candidate;
}
