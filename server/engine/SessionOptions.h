// The SET options of a session that change what statements mean, kept in one place: the
// translator and the typed parser read them, SET and the login change them, and @@OPTIONS
// reports them as SQL Server's bits. A DB-Library login starts with them off (ANSI_NULL_DFLT
// off too, so a column declared without NULL is NOT NULL); an ODBC-style login starts with
// the ANSI ones on, as SQL Server's ODBC and OLE DB clients get them.
#pragma once

#include <string_view>

namespace rowfeed::server {

struct SessionOptions {
    bool ansi_warnings = false;         // overflow and divide by zero are errors, not NULL
    bool ansi_padding = false;
    bool ansi_nulls = false;            // off: '= NULL' means IS NULL
    bool arithabort = false;
    bool arithignore = false;           // on: an overflow that gives NULL sends no warning
    bool quoted_identifier = false;     // off: "text" is a string
    bool nocount = false;
    bool ansi_null_default = false;     // off: a column declared without NULL is NOT NULL
    bool concat_null_yields_null = false;   // off: 'a' + NULL is 'a'
    bool xact_abort = false;
    bool fmtonly = false;               // queries describe their columns and run no further

    // The defaults SQL Server gives a client that logs in as ODBC drivers do.
    void use_odbc_defaults() {
        ansi_warnings = ansi_padding = ansi_nulls = quoted_identifier = ansi_null_default =
            concat_null_yields_null = true;
    }

    // Sets an option by its SET name (in lower case); false for a name it does not keep.
    bool set(const std::string_view name, bool on) {
        if (name == "ansi_warnings") ansi_warnings = on;
        else if (name == "ansi_padding") ansi_padding = on;
        else if (name == "ansi_nulls") ansi_nulls = on;
        else if (name == "arithabort") arithabort = on;
        else if (name == "arithignore") arithignore = on;
        else if (name == "quoted_identifier") quoted_identifier = on;
        else if (name == "nocount") nocount = on;
        else if (name == "ansi_null_dflt_on") ansi_null_default = on;
        else if (name == "ansi_null_dflt_off") ansi_null_default = !on;
        else if (name == "concat_null_yields_null") concat_null_yields_null = on;
        else if (name == "xact_abort") xact_abort = on;
        else if (name == "fmtonly") fmtonly = on;
        else if (name == "ansi_defaults") {
            ansi_warnings = ansi_padding = ansi_nulls = ansi_null_default = on;
            if (on) quoted_identifier = true;
        } else return false;
        return true;
    }

    // @@OPTIONS: the bits SQL Server gives each option.
    int bits() const {
        return (ansi_warnings ? 8 : 0) | (ansi_padding ? 16 : 0) | (ansi_nulls ? 32 : 0) |
               (arithabort ? 64 : 0) | (arithignore ? 128 : 0) | (quoted_identifier ? 256 : 0) | (nocount ? 512 : 0) |
               (ansi_null_default ? 1024 : 2048) | (concat_null_yields_null ? 4096 : 0) |
               (xact_abort ? 16384 : 0);
    }
};

}  // namespace rowfeed::server
