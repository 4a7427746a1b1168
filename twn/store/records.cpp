// The file and directory records, the file index and the duplicate list in
// the four paged stores, their counters, and the paths rebuilt from the
// parent links.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "twn/core/state.h"
#include "twn/store/store.h"
#include "twn/core/services.h"

int g_file_store = -1;
int g_dir_store = -1;
int g_dup_store = -1;
int g_index_store = -1;
int g_name_store = -1;

uint32_t g_dup_entry_count = 0;
uint32_t g_last_file_addr = 0;
uint32_t g_last_dir_addr = 0;
uint32_t g_last_index_addr = 0;
int g_scan_drive = 2;

int create_record_stores() {
    // The sorts and the content pass walk the file records (and their host
    // names) run by run: they need about one resident page per sort run of
    // each store, and more pages save reading the swap files again. So the
    // stores keep a share of what they hold resident (a sixteenth of the
    // file records, a fourteenth of the names, a sixth of the 4-byte lists,
    // half the directories): some 6 MB for a million files. All of them
    // together keep at most STORE_PAGE_BUDGET bytes beyond their first
    // pages, however many files there are: past a few million files the
    // stores page more instead of growing.
    struct Geometry {
        int* role;
        uint16_t pages;
        uint16_t size;
        uint16_t share;
        uint32_t max_pages;
    };
    const Geometry order[] = {{&g_file_store, 16, 4096, 16, 2048},
                              {&g_dir_store, 5, 1024, 2, 2048},
                              {&g_dup_store, 5, 1024, 6, 2048},
                              {&g_index_store, 5, 1024, 6, 2048},
                              {&g_name_store, 8, 4096, 14, 2048}};
    vm_set_growth_budget(STORE_PAGE_BUDGET);
    for (const Geometry& g : order) {
        int rc = vm_create(g.pages, g.size, ~uint32_t(g.size - 1));
        if (rc < 0) return rc == VM_E_CREATE_FILE ? VM_E_CREATE_FILE : VM_E_NO_MEMORY;
        *g.role = rc;
        vm_set_growth(rc, g.share, g.max_pages);
    }
    return 0;
}

void destroy_record_stores() {
    for (int* role : {&g_file_store, &g_dir_store, &g_dup_store, &g_index_store, &g_name_store}) {
        if (*role >= 0) vm_destroy(*role);
        *role = -1;
    }
}

void swap_dup_index_stores() {
    std::swap(g_dup_store, g_index_store);
}

void reset_scan_data() {
    vm_reset(g_file_store);
    vm_reset(g_index_store);
    vm_reset(g_dir_store);
    if (vm_exists(g_name_store)) {
        vm_reset(g_name_store);
        // Address 0 names no host record: a first byte is taken.
        uint32_t none = 0;
        if (vm_alloc(g_name_store, 1, &none) != nullptr) vm_mark_changed(g_name_store, none);
    }
    uint32_t address = 0;
    if (vm_alloc(g_dir_store, DIR_RECORD_SIZE, &address) != nullptr) {
        // The null directory: parent 0, empty name (the buffer is zeroed).
        g_last_dir_addr = address;
    }
    g_dir_count = 0;
    g_file_count = 0;
    g_scanned_bytes = 0;
    g_state.rescan_needed = 1;
    vm_mark_changed(g_dir_store, address);
    if (vm_alloc(g_file_store, FILE_PLACEHOLDER_SIZE, &address) != nullptr) {
        g_last_file_addr = address;
        vm_mark_changed(g_file_store, address);
    }
    clear_duplicate_list();
}

void clear_duplicate_list() {
    vm_reset(g_dup_store);
    g_dup_entry_count = 0;
    g_dup_file_count = 0;
    g_dup_bytes = 0;
    std::fill(std::begin(g_dup_bytes_by_drive), std::end(g_dup_bytes_by_drive), uint64_t{0});
    refresh_status();
}

namespace {

// Copies at most max characters of name into a NUL-filled field.
void put_name(char* field, size_t field_size, const char* name) {
    std::memset(field, 0, field_size);
    if (name != nullptr) std::memcpy(field, name, strnlen(name, field_size - 1));
}

uint32_t make_dir_record(uint16_t size, uint32_t parent, const char* name, uint32_t host) {
    uint32_t address = 0;
    auto* p = static_cast<uint8_t*>(vm_alloc(g_dir_store, size, &address));
    if (p == nullptr) return 0;
    std::memcpy(p, &parent, 4);
    std::memcpy(p + 4, &host, 4);
    put_name(reinterpret_cast<char*>(p + 8), size - 8u, name);
    vm_mark_changed(g_dir_store, address);
    return address;
}

uint32_t host_of(const char* host_name, DosHostId id, DosHostStamp stamp = {}) {
    return host_name != nullptr ? new_host_record(host_name, id, stamp) : 0;
}

uint32_t counted_dir_record(uint16_t size, uint32_t parent, const char* name, uint32_t host) {
    uint32_t address = make_dir_record(size, parent, name, host);
    g_last_dir_addr = address;
    ++g_progress_done;
    update_progress();
    progress_message("%s", name != nullptr ? name : "");
    ++g_dir_count;
    show_directys();
    return address;
}

} // namespace

uint32_t new_dir_record(uint32_t parent, const char* name, const char* host_name, DosHostId id,
                        DosHostStamp stamp) {
    return counted_dir_record(DIR_RECORD_SIZE, parent, name, host_of(host_name, id, stamp));
}

// Differs from new_dir_record only in the record size, which leaves room for a longer name.
uint32_t new_long_dir_record(uint32_t parent, const char* name, const char* host_name,
                             DosHostId id) {
    return counted_dir_record(LONG_DIR_RECORD_SIZE, parent, name, host_of(host_name, id));
}

// A directory part longer than the record's field keeps its first 67
// characters there and the rest in its host record (read_dir puts them
// together).
uint32_t new_arc_path_record(uint32_t archive_record, const char* dir_part) {
    char upper[DOS_PATH_FIELD] = "";
    if (dir_part != nullptr) {
        size_t n = strnlen(dir_part, sizeof upper - 1);
        for (size_t i = 0; i < n; ++i) {
            char c = dir_part[i];
            // Only ASCII letters change; other bytes pass through, whatever the locale.
            upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        }
    }
    uint32_t host = dir_part != nullptr ? new_host_record(dir_part, DosHostId{}) : 0;
    return make_dir_record(LONG_DIR_RECORD_SIZE, archive_record, upper, host);
}

FileRecord* alloc_file_record(uint32_t* address) {
    uint32_t record = 0;
    auto* r = static_cast<FileRecord*>(vm_alloc(g_file_store, FILE_RECORD_SIZE, &record));
    if (r == nullptr) {
        *address = 0;
        return nullptr;
    }
    g_last_file_addr = record;
    uint32_t entry = 0;
    if (void* e = vm_alloc(g_index_store, 4, &entry)) {
        std::memcpy(e, &record, 4);
        g_last_index_addr = entry;
        vm_mark_changed(g_index_store, entry);
    }
    r->flags = 0;
    r->set_drive(g_scan_drive);
    r->set_archive_def(ARCHIVE_DEF_NONE);
    *address = record;
    return r;
}

void count_file_record() {
    ++g_file_count;
    if (g_file_count % 8 == 0) {
        show_files();
        batch_status_tick();
    }
}

namespace {

uint32_t file_record_of(uint32_t parent, const DosFindBlock& found, uint64_t size, uint32_t host) {
    uint32_t address = 0;
    FileRecord* r = alloc_file_record(&address);
    if (r == nullptr) return 0;
    r->parent = parent;
    r->attrib = found.attrib;
    r->time = found.time;
    r->date = found.date;
    r->size = size;
    std::memcpy(r->name, found.name, sizeof r->name);
    r->name[12] = '\0';
    r->host = host;
    vm_mark_changed(g_file_store, address);
    g_scanned_bytes += found.size;
    count_file_record();
    return address;
}

} // namespace

uint32_t new_file_record(uint32_t parent, const DosFindBlock& found) {
    return file_record_of(parent, found, found.size, 0);
}

uint32_t new_file_record(uint32_t parent, const DosFindBlock& found, uint64_t size) {
    return file_record_of(parent, found, size, 0);
}

uint32_t new_file_record(uint32_t parent, const DosFind& found) {
    // The host record first: making it never moves a page of the file store.
    return file_record_of(parent, found.found, dos_found_size(found),
                          new_host_record(found.host_name, found.id, found.stamp));
}

uint32_t new_host_record(std::string_view name, DosHostId id, DosHostStamp stamp) {
    if (!vm_exists(g_name_store)) return 0;
    if (name.size() > HOST_NAME_MAX_STORED) name = name.substr(0, HOST_NAME_MAX_STORED);
    const auto size = uint16_t(sizeof(HostRecordHead) + name.size() + 1);
    uint32_t address = 0;
    auto* p = static_cast<uint8_t*>(vm_alloc(g_name_store, size, &address));
    if (p == nullptr) return 0;
    HostRecordHead head{id.dev, id.ino, stamp.mtime_ns, stamp.ctime_ns, uint16_t(name.size())};
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + sizeof head, name.data(), name.size());
    p[sizeof head + name.size()] = 0;
    vm_mark_changed(g_name_store, address);
    return address;
}

namespace {

bool read_host(uint32_t host_address, HostRecordHead* head, std::string* name) {
    if (host_address == 0 || !vm_exists(g_name_store)) return false;
    auto* p = static_cast<const uint8_t*>(vm_map(g_name_store, host_address));
    if (p == nullptr) return false;
    const uint16_t page = vm_page_size(g_name_store);
    const uint32_t room = page - (host_address & (page - 1u));
    if (room < sizeof *head) return false; // no record starts there
    std::memcpy(head, p, sizeof *head);
    size_t n = std::min<size_t>(head->length, room - sizeof *head);
    if (name) name->assign(reinterpret_cast<const char*>(p + sizeof *head), n);
    return true;
}

} // namespace

std::string host_record_name(uint32_t host_address) {
    HostRecordHead head{};
    std::string name;
    return read_host(host_address, &head, &name) ? name : std::string();
}

DosHostId host_record_id(uint32_t host_address) {
    HostRecordHead head{};
    if (!read_host(host_address, &head, nullptr)) return DosHostId{};
    return DosHostId{head.dev, head.ino};
}

DosHostStamp host_record_stamp(uint32_t host_address) {
    HostRecordHead head{};
    if (!read_host(host_address, &head, nullptr)) return DosHostStamp{};
    return DosHostStamp{head.mtime_ns, head.ctime_ns};
}

bool set_host_record_identity(uint32_t host_address, DosHostId id, DosHostStamp stamp) {
    HostRecordHead head{};
    if (!read_host(host_address, &head, nullptr)) return false;
    auto* p = static_cast<uint8_t*>(vm_map(g_name_store, host_address));
    if (p == nullptr) return false;
    head.dev = id.dev;
    head.ino = id.ino;
    head.mtime_ns = stamp.mtime_ns;
    head.ctime_ns = stamp.ctime_ns;
    std::memcpy(p, &head, sizeof head);
    vm_mark_changed(g_name_store, host_address);
    return true;
}

FileRecord* map_file(uint32_t address) {
    return static_cast<FileRecord*>(vm_map(g_file_store, address));
}
DirRecord* map_dir(uint32_t address) {
    return static_cast<DirRecord*>(vm_map(g_dir_store, address));
}
LongDirRecord* map_long_dir(uint32_t address) {
    return static_cast<LongDirRecord*>(vm_map(g_dir_store, address));
}

// Entry k lies at byte 4 * k. A missing or unmappable entry reads as 0, just like a stored 0.
uint32_t entry_at(int store, uint32_t k) {
    const uint32_t address = 4 * k;
    if (address + 4 > vm_end(store)) return 0;
    void* p = vm_map(store, address);
    if (p == nullptr) return 0;
    uint32_t value = 0;
    std::memcpy(&value, p, 4);
    return value;
}

// Changes existing entries only; an index past the end is ignored, and append_entry is the way to
// grow a list.
void set_entry_at(int store, uint32_t k, uint32_t value) {
    const uint32_t address = 4 * k;
    if (address + 4 > vm_end(store)) return;
    void* p = vm_map(store, address);
    if (p == nullptr) return;
    std::memcpy(p, &value, 4);
    vm_mark_changed(store, address);
}

// Returns the index of the new entry, its address divided by 4. dup_entry_count is left to the
// caller.
uint32_t append_entry(int store, uint32_t value) {
    uint32_t address = 0;
    void* p = vm_alloc(store, 4, &address);
    if (p == nullptr) return 0;
    std::memcpy(p, &value, 4);
    vm_mark_changed(store, address);
    return address / 4;
}

uint32_t entry_count(int store) {
    return vm_end(store) / 4;
}

// Returns how many entries were copied, which is fewer than count at the end of the list or when a
// page can't be mapped.
uint32_t read_entries(int store, uint32_t k, uint32_t count, uint32_t* out) {
    const uint32_t page = vm_page_size(store);
    const uint32_t end = vm_end(store) / 4;
    uint32_t done = 0;
    while (done < count && k < end && page != 0) {
        const uint32_t address = 4 * k;
        const void* p = vm_map(store, address);
        if (p == nullptr) break;
        // Entries never straddle a page: the rest of this page in one copy.
        uint32_t part = (page - (address & (page - 1))) / 4;
        // With 1024-byte pages, k = 250 and count = 20, the first round copies the 6 entries left
        // in the page and the second the other 14, if the list is long enough.
        part = std::min({part, count - done, end - k});
        std::memcpy(out + done, p, size_t(part) * 4);
        done += part;
        k += part;
    }
    return done;
}

namespace {

// Holds copies, so it stays usable when later calls map other pages.
struct DirLink {
    uint32_t parent = 0;
    uint32_t host = 0;
    std::string name;
};

// The record's parent and whole name. A long record's name never crosses
// its page, and a short record's name ends within its 13 bytes, so the name
// is read up to its terminator without leaving the page.
DirLink read_dir(uint32_t address) {
    DirLink link;
    if (address == 0) return link;
    auto* p = static_cast<const uint8_t*>(vm_map(g_dir_store, address));
    const uint16_t page = vm_page_size(g_dir_store);
    if (p == nullptr || page == 0) return link;
    const uint32_t room = page - (address & (page - 1u));
    if (room < 9) return link;
    std::memcpy(&link.parent, p, 4);
    std::memcpy(&link.host, p + 4, 4);
    const char* name = reinterpret_cast<const char*>(p + 8);
    link.name.assign(name, strnlen(name, std::min<uint32_t>(68, room - 8)));
    // An archive path longer than the record's field holds its first 67
    // characters there; the whole directory part as stored is in its host
    // record, which gives the rest.
    if (link.name.size() == size_t(DOS_MAX_PATH) && link.host != 0) {
        const uint32_t host = link.host;
        std::string stored = host_record_name(host);
        if (stored.size() > link.name.size() && !stored.empty() && stored[0] != '/') {
            for (char& c : stored)
                if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            if (stored.compare(0, link.name.size(), link.name) == 0) link.name = std::move(stored);
        }
    }
    return link;
}

} // namespace

std::string dir_name(uint32_t dir_address) {
    return read_dir(dir_address).name;
}

std::string dir_path(uint32_t dir_address) {
    std::vector<std::string> parts;
    // A chain of parents ends at 0, however deep the tree. A parent is
    // always made before its children, so its address is lower: a link
    // that does not go down guards a damaged chain.
    while (dir_address != 0) {
        DirLink link = read_dir(dir_address);
        parts.push_back(std::move(link.name));
        if (link.parent >= dir_address) break;
        dir_address = link.parent;
    }
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += *it;
        path += '\\';
    }
    return path;
}

namespace {

// Copied fields of a file record; ok stays false for address 0 or a failed mapping, which sets it
// apart from a record with an empty name.
struct FileLink {
    bool ok = false;
    uint32_t parent = 0;
    uint32_t host = 0;
    bool has_arc_path = false;
    bool member = false;
    std::string name;
};

FileLink read_file(uint32_t address) {
    FileLink link;
    if (address == 0) return link;
    const FileRecord* r = map_file(address);
    if (r == nullptr) return link;
    link.ok = true;
    link.parent = r->parent;
    link.host = r->host;
    link.has_arc_path = r->has_arc_path();
    link.member = r->is_member();
    link.name.assign(r->name, strnlen(r->name, sizeof r->name));
    return link;
}

} // namespace

std::string file_path(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok) return "";
    return dir_path(f.parent) + f.name;
}

std::string display_path(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok) return "";
    if (!f.has_arc_path) return dir_path(f.parent);
    DirLink arc_path = read_dir(f.parent);
    return dir_path(arc_path.parent) + " -> " + arc_path.name;
}

std::string member_name_in_archive(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok) return "";
    if (!f.has_arc_path) return f.name;
    std::string path = read_dir(f.parent).name;
    // A separator is added only between two parts: DOCS and A.TXT give DOCS\A.TXT, while an empty
    // directory leaves the bare name.
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + f.name;
}

std::string archive_file_path(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok) return "";
    uint32_t archive = f.has_arc_path ? read_dir(f.parent).parent : f.parent;
    std::string path = dir_path(archive);
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

// ------------------------------------------------------------ host side

std::string host_name_of(uint32_t file_address) {
    return host_record_name(read_file(file_address).host);
}

DosHostId host_id_of(uint32_t file_address) {
    // Called for every listed file: the record is looked at in place.
    const FileRecord* r = file_address != 0 ? map_file(file_address) : nullptr;
    return r != nullptr ? host_id_of(*r) : DosHostId{};
}

// A member's host record describes its name inside the archive, not a file on the host, so its id
// is left empty.
DosHostId host_id_of(const FileRecord& record) {
    return record.is_member() ? DosHostId{} : host_record_id(record.host);
}

DosHostId dir_host_id(uint32_t dir_address) {
    return host_record_id(read_dir(dir_address).host);
}

std::string dir_host_path(uint32_t dir_address) {
    std::vector<std::string> parts;
    // As in dir_path: the chain goes down to lower addresses until its top.
    while (dir_address != 0) {
        DirLink link = read_dir(dir_address);
        if (link.host == 0) return std::string();
        std::string name = host_record_name(link.host);
        if (name.empty()) return std::string();
        const bool top = link.parent == 0 || link.parent >= dir_address;
        parts.push_back(std::move(name));
        if (top) break;
        dir_address = link.parent;
    }
    if (parts.empty() || parts.back().empty() || parts.back()[0] != '/') return std::string();
    std::string path;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        path += *it;
        if (path.back() != '/') path += '/';
    }
    return path;
}

namespace {

// The DOS view's host path of a DOS path ("" when it has none).
std::string host_of_dos(const std::string& dos_path) {
    std::string host;
    if (dos_path.empty() || dos_to_host(dos_path.c_str(), &host) != DOS_OK) return std::string();
    return host;
}

} // namespace

// For a member this is the path of the archive that holds it, since the member has no host file of
// its own. Whenever the stored host names are incomplete, the DOS path is translated instead.
std::string host_path(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok) return std::string();
    if (f.member) {
        uint32_t archive = f.has_arc_path ? read_dir(f.parent).parent : f.parent;
        std::string path = dir_host_path(archive);
        if (!path.empty() && path.back() == '/') path.pop_back();
        return !path.empty() ? path : host_of_dos(archive_file_path(file_address));
    }
    std::string dir = dir_host_path(f.parent);
    std::string name = host_record_name(f.host);
    if (dir.empty() || name.empty()) return host_of_dos(file_path(file_address));
    return dir + name;
}

// Returns the name as the archive spells it, directories included, or an empty string for a file
// that is not a member.
std::string member_stored_name(uint32_t file_address) {
    FileLink f = read_file(file_address);
    if (!f.ok || !f.member) return std::string();
    std::string stored = host_record_name(f.host);
    if (!stored.empty()) return stored;
    // Records made without a host record: the DOS form is all there is.
    return member_name_in_archive(file_address);
}

size_t name_key_into(const FileRecord& record, char* out, size_t capacity, DosHostId* id) {
    const char* name = nullptr;
    size_t n = 0;
    if (id != nullptr) *id = DosHostId{};
    if (record.host != 0 && vm_exists(g_name_store)) {
        if (auto* p = static_cast<const char*>(vm_map(g_name_store, record.host))) {
            const uint16_t page = vm_page_size(g_name_store);
            const uint32_t room = page - (record.host & (page - 1u));
            if (room >= sizeof(HostRecordHead)) {
                HostRecordHead head;
                std::memcpy(&head, p, sizeof head);
                name = p + sizeof head;
                n = std::min<size_t>(head.length, room - sizeof head);
                if (id != nullptr && !record.is_member()) *id = DosHostId{head.dev, head.ino};
            }
        }
    }
    if (n != 0 && record.is_member()) {
        // The last part of the stored name.
        size_t start = n;
        while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\')
            --start;
        name += start;
        n -= start;
    }
    if (n == 0) {
        name = record.name;
        n = strnlen(record.name, sizeof record.name);
    }
    if (n > capacity) n = capacity;
    std::memcpy(out, name, n);
    return n;
}

std::string name_key_of(uint32_t file_address) {
    const FileRecord* mapped = file_address != 0 ? map_file(file_address) : nullptr;
    if (mapped == nullptr) return std::string();
    // A copy of the record, so that mapping the name store does not depend on the file page
    // staying in place.
    const FileRecord record = *mapped;
    // As large as the longest stored name, so a host name is never cut here.
    char name[HOST_NAME_MAX_STORED];
    return std::string(name, name_key_into(record, name, sizeof name));
}
