// A disk that can be made full: a SQLite VFS over the default one whose writes fail, as a
// full file system's do, while full() is set. Every database the process opens goes through
// it once install() has run.
#pragma once

namespace rowfeed::server::testing {

class FullDisk {
public:
    static void install();
    static void set_full(bool full);
};

}  // namespace rowfeed::server::testing
