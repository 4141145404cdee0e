// The sample script is the same on every run and holds the rows it announces; the embedded
// server is recognised by its name.
#include "tools/rowfeed/errors.h"
#include "tools/rowfeed/sample_database.h"

#include <gtest/gtest.h>

using namespace rowfeed::shell;

namespace {

// Checks the shell's helper functions directly, without starting the program or a server. The
// generated script is examined as plain text: this function counts the INSERT statements in it,
// and the totals must match the constants the library publishes. The other tests run small tables
// of inputs through the server name check and the formatting of error messages.
int count_of(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

}  // namespace

TEST(ShellSample, ScriptIsDeterministicAndHoldsItsRows) {
    const std::string script = sample_database_script();
    // A second call must give the same text, which would fail if the script drew on the clock or
    // an unseeded random source.
    EXPECT_EQ(script, sample_database_script());
    EXPECT_EQ(count_of(script, "INSERT INTO customers "), sample_customers);
    EXPECT_EQ(count_of(script, "INSERT INTO products "), sample_products);
    EXPECT_EQ(count_of(script, "INSERT INTO orders "), sample_orders);
    // At least one surname holds a quote, doubled as SQL requires inside a literal.
    EXPECT_NE(script.find(" O''Brien'"), std::string::npos);
    EXPECT_NE(script.find("REFERENCES customers (customer_id)"), std::string::npos);
    EXPECT_NE(script.find("description text NULL"), std::string::npos);
    EXPECT_NE(script.find("picture image NULL"), std::string::npos);
}

TEST(ShellSample, RecognisesTheEmbeddedServer) {
    // A bare local in either case, or local: with a path, means the embedded server. Digits alone
    // after the colon are a port, so local:1433 is a network address, and an empty path does not
    // count.
    const std::pair<const char*, bool> cases[] = {
        {"local", true},        {"LOCAL", true},       {"local:/tmp/x", true},
        {"local:data", true},   {"local:1433", false}, {"localhost", false},
        {"127.0.0.1:1433", false}, {"local:", false},   {"db,1433", false},
    };
    for (const auto& [name, embedded] : cases)
        EXPECT_EQ(is_embedded_server(name), embedded) << name;
}

TEST(ShellErrors, ServerMessagesCarryTheirNumber) {
    // Without a level and state the line carries the number alone.
    EXPECT_EQ(sql_error_lines(208, "Invalid object name 'x'."),
              std::vector<std::string>{"Msg 208: Invalid object name 'x'."});
    EXPECT_EQ(sql_error_lines(208, "Invalid object name 'x'.", 16, 1),
              std::vector<std::string>{"Msg 208, Level 16, State 1: Invalid object name 'x'."});
    // Carriage returns separate messages, and the empty piece before the first is dropped. The
    // number belongs to the last message, so the earlier one gets a plain Msg.
    EXPECT_EQ(sql_error_lines(102, "\rIncorrect syntax near 'a'.\rIncorrect syntax near 'b'."),
              (std::vector<std::string>{"Msg: Incorrect syntax near 'a'.",
                                        "Msg 102: Incorrect syntax near 'b'."}));
    // A negative number is not a server message number, so the text stands by itself.
    EXPECT_EQ(sql_error_lines(-1, "Unable to connect: Adaptive Server is unavailable"),
              std::vector<std::string>{"Unable to connect: Adaptive Server is unavailable"});
    // With neither number nor text there is still one line to show.
    EXPECT_EQ(sql_error_lines(0, ""), std::vector<std::string>{"unknown error"});
}
