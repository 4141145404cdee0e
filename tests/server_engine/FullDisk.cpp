/*
 * Puts a thin layer over SQLite's default VFS that can make writes fail as if the disk were full.
 * install() registers the layer as the new default, so it has to run before the databases under
 * test are opened. From then on an opened file is a File, whose method table passes calls on to
 * the real file stored behind it. One process-wide flag, flipped by set_full(), is looked at on
 * writes, on growth of shared memory and when SQLite asks for the last system error, so it also
 * affects files already open.
 */
#include "tests/server_engine/FullDisk.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace rowfeed::server::testing {

namespace {

std::atomic<bool> disk_full{false};
// Null until install() has run, which also makes it the mark that the layer is in place.
sqlite3_vfs* real_vfs = nullptr;

// base has to stay the first member: SQLite holds a pointer to it, and real() casts that pointer
// back to the whole File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;         // the default VFS's file, allocated just after this one
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
const sqlite3_io_methods& methods(sqlite3_file* f) { return *real(f)->pMethods; }

int file_close(sqlite3_file* f) { return methods(f).xClose(real(f)); }
int file_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return methods(f).xRead(real(f), buf, n, at); }
int file_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    // Fails before the real file is touched, so nothing is half written. Even overwriting existing
    // bytes fails, while reads, truncation and syncs go on working.
    if (disk_full) return SQLITE_FULL;
    return methods(f).xWrite(real(f), buf, n, at);
}
int file_truncate(sqlite3_file* f, sqlite3_int64 size) { return methods(f).xTruncate(real(f), size); }
int file_sync(sqlite3_file* f, int flags) { return methods(f).xSync(real(f), flags); }
int file_size(sqlite3_file* f, sqlite3_int64* size) { return methods(f).xFileSize(real(f), size); }
int file_lock(sqlite3_file* f, int level) { return methods(f).xLock(real(f), level); }
int file_unlock(sqlite3_file* f, int level) { return methods(f).xUnlock(real(f), level); }
int file_check_lock(sqlite3_file* f, int* out) { return methods(f).xCheckReservedLock(real(f), out); }
int file_control(sqlite3_file* f, int op, void* arg) { return methods(f).xFileControl(real(f), op, arg); }
int file_sector(sqlite3_file* f) { return methods(f).xSectorSize(real(f)); }
int file_device(sqlite3_file* f) { return methods(f).xDeviceCharacteristics(real(f)); }
// A full disk has no room for the shared-memory index a new WAL reader makes either.
int file_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    // Only a request to create the region fails; mapping one that already exists still works.
    if (disk_full && extend) return SQLITE_IOERR_SHMSIZE;
    return methods(f).xShmMap(real(f), page, size, extend, out);
}
int file_shm_lock(sqlite3_file* f, int offset, int n, int flags) { return methods(f).xShmLock(real(f), offset, n, flags); }
void file_shm_barrier(sqlite3_file* f) { methods(f).xShmBarrier(real(f)); }
int file_shm_unmap(sqlite3_file* f, int remove) { return methods(f).xShmUnmap(real(f), remove); }
int file_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return methods(f).xFetch(real(f), at, n, out); }
int file_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return methods(f).xUnfetch(real(f), at, p); }

// Version 3 tells SQLite that the shared-memory and fetch entries are present. The entries are
// positional and must keep the order of the struct.
const sqlite3_io_methods file_methods = {
    3, file_close, file_read, file_write, file_truncate, file_sync, file_size, file_lock, file_unlock, file_check_lock,
    file_control, file_sector, file_device, file_shm_map, file_shm_lock, file_shm_barrier, file_shm_unmap, file_fetch,
    file_unfetch,
};

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(f);
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    // SQLite calls xClose after a failed open if pMethods is set, so it starts out null.
    file->base.pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
    // Follows the real file's pMethods rather than rc: a failed open that still set them needs its
    // xClose passed on.
    if (file->real->pMethods) file->base.pMethods = &file_methods;
    return rc;
}
int vfs_delete(sqlite3_vfs*, const char* name, int sync) { return real_vfs->xDelete(real_vfs, name, sync); }
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) { return real_vfs->xAccess(real_vfs, name, flags, out); }
int vfs_full_path(sqlite3_vfs*, const char* name, int n, char* out) { return real_vfs->xFullPathname(real_vfs, name, n, out); }
void* vfs_dl_open(sqlite3_vfs*, const char* name) { return real_vfs->xDlOpen(real_vfs, name); }
void vfs_dl_error(sqlite3_vfs*, int n, char* out) { real_vfs->xDlError(real_vfs, n, out); }
void (*vfs_dl_sym(sqlite3_vfs*, void* h, const char* name))(void) { return real_vfs->xDlSym(real_vfs, h, name); }
void vfs_dl_close(sqlite3_vfs*, void* h) { real_vfs->xDlClose(real_vfs, h); }
int vfs_random(sqlite3_vfs*, int n, char* out) { return real_vfs->xRandomness(real_vfs, n, out); }
int vfs_sleep(sqlite3_vfs*, int us) { return real_vfs->xSleep(real_vfs, us); }
int vfs_time(sqlite3_vfs*, double* out) { return real_vfs->xCurrentTime(real_vfs, out); }
// What the system said, as SQLite asks after a failure: out of space while the disk is full.
int vfs_last_error(sqlite3_vfs*, int n, char* out) { return disk_full ? ENOSPC : real_vfs->xGetLastError(real_vfs, n, out); }
int vfs_time64(sqlite3_vfs*, sqlite3_int64* out) { return real_vfs->xCurrentTimeInt64(real_vfs, out); }

// Static because SQLite keeps the pointer after registration.
sqlite3_vfs full_disk_vfs;

}  // namespace

void FullDisk::install() {
    // A second run would find this layer as the default and make it forward to itself without end.
    if (real_vfs) return;
    real_vfs = sqlite3_vfs_find(nullptr);
    // SQLite allocates szOsFile bytes per file, so the size covers File and the real file behind
    // it, where vfs_open places it.
    full_disk_vfs = sqlite3_vfs{2, static_cast<int>(sizeof(File)) + real_vfs->szOsFile, real_vfs->mxPathname, nullptr,
                                "rowfeed-full-disk", nullptr, vfs_open, vfs_delete, vfs_access, vfs_full_path, vfs_dl_open,
                                vfs_dl_error, vfs_dl_sym, vfs_dl_close, vfs_random, vfs_sleep, vfs_time, vfs_last_error,
                                vfs_time64, nullptr, nullptr, nullptr};
    sqlite3_vfs_register(&full_disk_vfs, 1);
}

void FullDisk::set_full(bool full) { disk_full = full; }

}  // namespace rowfeed::server::testing
