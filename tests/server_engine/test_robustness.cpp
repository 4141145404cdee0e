// Whatever text a client sends, the engine answers with results or errors and never fails
// itself: every prefix of statements that exercise each rewrite is run.
#include "tests/server_engine/Recorder.h"

namespace rowfeed::server::testing {

namespace {

// The entries run in this order against one session and one table t, so later ones meet whatever
// the earlier ones and their prefixes left behind. Well-formed statements are mixed with broken
// ones, huge numbers and odd names. The two literals in parentheses form a single entry.
const char* const statements[] = {
    "select top (2) a.[x], \"lit\", N'nat', 0x0A, @@identity, isnull(b, 'z') + 'q' as c from t a where a.x = NULL and b <> null",
    "select convert(varchar(10), x, 112), cast(b as int), x / (x - 1), x % 2, substring(b, 1, 2) from t where d between '20240101' and '2024-12-31'",
    "insert into t (x, b, d) values (1, 'a', '20240131 14:05:09.123'), (2, 'b', null)",
    "insert into t values (3, 'c', '20240131', 1)",
    "update t set b = 'x' + b, d = '20240101' where x in (select top 1 x from t order by x) and d = '20240131'",
    "delete from dbo.t where x = -1",
    ("create table t2 (id int identity(1,1) primary key, m money default 0 not null, u varchar(5) unique, "
     "constraint fk foreign key (id) references t (x) on delete cascade, check (m >= 0))"),
    "create procedure #p @a int = 5, @b varchar(10) output as select @a, @b",
    "exec #p @a = 1, @b = 'x'",
    "READTEXT t.b 0x00112233445566778899AABBCCDDEEFF 0 10",
    "waitfor delay '00:00:00.001'",
    "set textsize 10",
    "begin tran commit tran",
    "select count(*) from sysobjects o join syscolumns c on (o.id = c.id) where o.type = \"U\"",
    "select case when x = 1 then 'one' else 'other' end + '!' from t",
    "select 'it''s', -x, +x, ~x from t where b like 'a%' escape '\\'",
    "select ))) , ,, (( from where = = null",
    "set textsize 99999999999999999999999",
    "readtext t.b 0xZZ -1 99999999999999999999",
    "create table t3 (a numeric(99999999999,7777777), b varchar(max), c float(10), d int identity(99999999999999999999,1))",
    "use [../../etc]",
    "declare @a int = 1, @b varchar(5) set @a = @a + 1 select @b = b, @a = x from t where x = @a",
    "select x, b as name into #snap from t where x > 0",
    "raiserror ('oops %s', 99999999999999999999, 1) with nowait",
    "print 'a' + 'b'",
    "alter table t add extra varchar(3) default 'abc' not null, more datetime null",
    "if exists (select 1 from t) begin select case when x = 1 then 2 else 3 end from t end else if 1 = 0 select 4 else return",
};

// Cutting a statement after every byte puts the end of input inside each string, bracket, number
// and keyword in turn. "set textsize 10" alone gives 15 batches, from "s" to the whole.
TEST_F(EngineTest, EveryPrefixOfAStatementGetsAnAnswer) {
    run("create table t (x int not null primary key, b varchar(10) null, d datetime null, f bit null)");
    for (const char* statement : statements) {
        const std::string sql = statement;
        for (std::size_t n = 1; n <= sql.size(); ++n) {
            SCOPED_TRACE(sql.substr(0, n));
            // A prefix may succeed and have effects: "begin tran" opens a transaction that nothing
            // here closes. The result is therefore not compared, only its messages are checked.
            Recorder r = run(sql.substr(0, n));
            for (const auto& m : r.messages) {
                EXPECT_FALSE(m.text.empty());
                // rfind with position 0 looks only at the start of the text, so the result is 0
                // exactly when the message begins with "Internal error".
                EXPECT_NE(m.text.rfind("Internal error", 0), 0u) << m.text;
            }
        }
    }
    // After all those batches the same session must still answer an ordinary query.
    EXPECT_EQ(rows_of("select 1"), std::vector<std::string>{"1"});
}

}  // namespace

}  // namespace rowfeed::server::testing
