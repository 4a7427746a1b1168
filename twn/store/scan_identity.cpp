// The check every delete makes first: is the host file a record stands for
// still the very file the scan listed?
#include "platform/dos/dos.h"
#include "platform/dos/dos_owners.h"
#include "twn/store/store.h"

namespace {

struct HostNow {
    std::string host;
    DosHostStat st{};
};

// The host object a DOS path leads to now, when that is a regular file
// reached without a link anywhere on the way.
bool plain_file_at(const std::string& dos_path, HostNow* now) {
    // Conversion comes first because the later checks read now->host. On false, now may be only
    // partly filled, so callers use it only after true.
    if (dos_path.empty() || dos_to_host(dos_path.c_str(), &now->host) != DOS_OK) return false;
    if (dos_host_stat(now->host.c_str(), &now->st) != DOS_OK || !now->st.is_regular) return false;
    return dos_host_path_is_real(now->host.c_str());
}

// A record made without an identity or a stamp (by tools and tests) is
// judged by what it has.
bool same_as_scanned(const HostNow& now, DosHostId id, DosHostStamp stamp) {
    // An id counts as missing only when both halves are 0: dev 0 with ino 7 is still compared. A
    // record with host 0 yields a zero id and stamp, so it passes both tests.
    if ((id.dev != 0 || id.ino != 0) && !(now.st.id == id)) return false;
    if (stamp != DosHostStamp{} && now.st.stamp != stamp) return false;
    return true;
}

} // namespace

uint32_t member_archive_record(uint32_t file_address) {
    const FileRecord* r = file_address != 0 ? map_file(file_address) : nullptr;
    if (r == nullptr || !r->is_member()) return 0;
    const bool has_arc_path = r->has_arc_path();
    const uint32_t parent = r->parent;
    // Without an archive path the parent is the archive's own record; with one, the parent is the
    // path record and the archive is one step further up.
    if (!has_arc_path) return parent;
    const DirRecord* d = map_dir(parent);
    return d != nullptr ? d->parent : 0;
}

bool unchanged_since_scan(uint32_t file_address) {
    const FileRecord* mapped = file_address != 0 ? map_file(file_address) : nullptr;
    if (mapped == nullptr) return false;
    // A copy, because the calls below map records again and a mapped pointer may not outlive that.
    const FileRecord rec = *mapped;
    HostNow now;
    if (rec.is_member()) {
        const uint32_t archive = member_archive_record(file_address);
        const DirRecord* d = archive != 0 ? map_dir(archive) : nullptr;
        if (d == nullptr) return false;
        // Read out before archive_file_path follows the parent links, which can page out the
        // record d points to.
        const uint32_t host = d->host;
        return plain_file_at(archive_file_path(file_address), &now) &&
               same_as_scanned(now, host_record_id(host), host_record_stamp(host));
    }
    const std::string path = file_path(file_address);
    DosSearch search;
    // Without these attribute bits a DOS search passes over hidden and system files.
    if (dos_find_first(path.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &search.find) != 0)
        return false;
    const DosFindBlock& f = search.find.found;
    // Packed DOS time counts in two-second steps, so 10:00:02 and 10:00:03 look equal here; the
    // host stamp below tells them apart.
    if (dos_found_size(search.find) != rec.size || f.time != rec.time || f.date != rec.date)
        return false;
    return plain_file_at(path, &now) && now.st.size == rec.size &&
           same_as_scanned(now, host_record_id(rec.host), host_record_stamp(rec.host));
}

bool refresh_file_identity(uint32_t file_address) {
    const FileRecord* r = file_address != 0 ? map_file(file_address) : nullptr;
    if (r == nullptr || r->is_member()) return false;
    const uint64_t size = r->size;
    const std::string path = file_path(file_address);
    DosSearch search;
    HostNow now;
    if (dos_find_first(path.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &search.find) != 0 ||
        dos_found_size(search.find) != size || !plain_file_at(path, &now))
        return false;
    // Mapped afresh, as r may have gone stale during the path and disk calls. Nothing has been
    // written up to here, so earlier failures leave the record as it was.
    FileRecord* f = map_file(file_address);
    if (f == nullptr) return false;
    f->time = search.find.found.time;
    f->date = search.find.found.date;
    const uint32_t host = f->host;
    // Must precede any further mapping in this store, or the new time could be lost with its page.
    vm_mark_changed(g_file_store, file_address);
    return host == 0 || set_host_record_identity(host, now.st.id, now.st.stamp);
}

bool refresh_archive_identity(uint32_t archive_record) {
    const DirRecord* d = archive_record != 0 ? map_dir(archive_record) : nullptr;
    if (d == nullptr || d->host == 0) return false;
    const uint32_t host = d->host;
    HostNow now;
    std::string path = dir_path(archive_record);
    // "C:\A.ZIP\" becomes "C:\A.ZIP", the form that names a file.
    if (!path.empty() && path.back() == '\\') path.pop_back();
    if (!plain_file_at(path, &now)) return false;
    return set_host_record_identity(host, now.st.id, now.st.stamp);
}
