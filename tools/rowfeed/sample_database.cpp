// The sample database's script; see sample_database.h. The values come from a fixed linear
// congruential sequence, never from the clock or a random device, so every run writes the
// same rows.
#include "tools/rowfeed/sample_database.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace rowfeed::shell {

namespace {

// One object is passed through all the row builders, so each draw depends on how many came before
// it. Adding or removing a draw changes the values of the rows that follow.
class Sequence {
public:
    // 0 <= result < bound.
    int next(int bound) {
        // The unsigned 64-bit arithmetic wraps around on overflow, which is the generator's
        // modulus and well defined.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a sequence repeat after short periods, so the shift keeps the upper
        // 31, which also fit an int. bound must be above 0, since it is the divisor.
        return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(bound));
    }

private:
    // The fixed start makes each new Sequence give the same numbers; another value here changes
    // the drawn data throughout.
    std::uint64_t state_ = 20240131;
};

// The size of a list is the bound of its draw, so adding or removing an entry alters which names
// are picked for existing ids.
constexpr std::array first_names{"Ada", "Bruno", "Chiara", "Dmitri", "Elena", "Farid", "Greta",
                                 "Hiro", "Ines", "Jonas", "Kaia", "Luis", "Mei", "Nils",
                                 "Olga", "Pedro", "Quinn", "Rosa", "Sven", "Tara"};
constexpr std::array last_names{"Almeida", "Berg", "Costa", "Dubois", "Eriksen", "Fischer",
                                "Garcia", "Horvath", "Ivanova", "Jensen", "Kowalski", "Lindqvist",
                                "Moreau", "Nakamura", "O'Brien", "Petrov", "Rossi", "Schmidt",
                                "Tanaka", "Weber"};
// City and country are drawn as one entry, so a customer never gets a city paired with the wrong
// country.
struct Place {
    const char* city;
    const char* country;
};
constexpr std::array places{Place{"Lisbon", "Portugal"}, Place{"Oslo", "Norway"},
                            Place{"Lyon", "France"},     Place{"Graz", "Austria"},
                            Place{"Osaka", "Japan"},     Place{"Porto", "Portugal"},
                            Place{"Malmö", "Sweden"},    Place{"Kraków", "Poland"},
                            Place{"Turin", "Italy"},     Place{"Leipzig", "Germany"},
                            Place{"Valencia", "Spain"},  Place{"Aarhus", "Denmark"}};
constexpr std::array adjectives{"Compact", "Sturdy", "Quiet", "Foldable", "Bright",
                                "Classic", "Wireless", "Solar"};
// Eight adjectives times five nouns give 40 distinct product names, which is also the highest
// product id add_products can name.
constexpr std::array nouns{"Kettle", "Lamp", "Backpack", "Chair", "Speaker"};
constexpr std::array uses{"for the kitchen", "for travel", "for the office", "for the garden",
                          "for long evenings"};

// Text for an SQL literal: quotes doubled.
std::string quoted(std::string_view text) {
    std::string literal = "'";
    for (char c : text) {
        // O'Brien becomes 'O''Brien'; a single quote left as it is would end the literal early.
        if (c == '\'')
            literal += '\'';
        literal += c;
    }
    literal += '\'';
    return literal;
}

// Whatever is not an ASCII letter is dropped, not replaced: O'Brien gives obrien, which can stand
// in an e-mail address without quoting.
std::string lower_ascii(std::string_view text) {
    std::string lower;
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

// A date-time literal some days and minutes after a start in 2020 or 2023.
std::string date_time(int year, int day_of_year, int minutes) {
    // February has 28 days for each year, so 29 February is never produced, not even for 2020.
    static constexpr std::array<int, 12> month_days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    // The day counts from 0 and wraps within the same year. Day 31 leaves January with 0 and
    // becomes 1 February; the highest, 364, ends as 31 December, so month stays within the table.
    int day = day_of_year % 365;
    while (day >= month_days[static_cast<std::size_t>(month)])
        day -= month_days[static_cast<std::size_t>(month++)];
    char text[32];
    // The quotes are part of the result, so callers must not pass it through quoted(). SQL Server
    // reads the yyyymmdd form alike under all language settings.
    std::snprintf(text, sizeof text, "'%04d%02d%02d %02d:%02d:00'", year, month + 1, day + 1,
                  (minutes / 60) % 24, minutes % 60);
    return text;
}

// 499 gives 4.99 and 1005 gives 10.05. cents must not be negative, as the remainder would then
// carry a minus sign of its own.
std::string money(int cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d", cents / 100, cents % 100);
    return text;
}

// A small image value: the eight bytes that open a PNG file, then bytes of the product.
std::string picture(int product, Sequence& sequence) {
    std::string hex = "0x89504E470D0A1A0A";
    const char* digits = "0123456789ABCDEF";
    // The tail is 8 to 15 bytes long: product 3 gets 11, written as 22 digits after the opening
    // bytes.
    const int length = 8 + product % 8;
    for (int i = 0; i < length; ++i) {
        const int byte = sequence.next(256);
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// orders comes last because its foreign keys name the other two tables. The INSERT statements give
// no column list, so a change of column order here must be made in the matching add function too.
void create_tables(std::string& script) {
    script +=
        "CREATE TABLE customers (\n"
        "  customer_id int NOT NULL,\n"
        "  name varchar(60) NOT NULL,\n"
        "  city varchar(40) NOT NULL,\n"
        "  country varchar(40) NOT NULL,\n"
        "  email varchar(80) NULL,\n"
        "  created datetime NOT NULL,\n"
        "  credit_limit money NOT NULL,\n"
        "  PRIMARY KEY (customer_id))\n"
        "CREATE TABLE products (\n"
        "  product_id int NOT NULL,\n"
        "  name varchar(60) NOT NULL,\n"
        "  price money NOT NULL,\n"
        "  weight_kg real NULL,\n"
        "  in_stock bit NOT NULL,\n"
        "  description text NULL,\n"
        "  picture image NULL,\n"
        "  PRIMARY KEY (product_id))\n"
        "CREATE TABLE orders (\n"
        "  order_id int NOT NULL,\n"
        "  customer_id int NOT NULL,\n"
        "  product_id int NOT NULL,\n"
        "  quantity smallint NOT NULL,\n"
        "  ordered datetime NOT NULL,\n"
        "  discount decimal(5,2) NULL,\n"
        "  PRIMARY KEY (order_id),\n"
        "  FOREIGN KEY (customer_id) REFERENCES customers (customer_id),\n"
        "  FOREIGN KEY (product_id) REFERENCES products (product_id))\n";
}

void add_customers(std::string& script, Sequence& sequence) {
    for (int id = 1; id <= sample_customers; ++id) {
        const std::string first = first_names[static_cast<std::size_t>(sequence.next(first_names.size()))];
        const std::string last = last_names[static_cast<std::size_t>(sequence.next(last_names.size()))];
        const Place& place = places[static_cast<std::size_t>(sequence.next(places.size()))];
        // Every seventh customer has no address; NULL goes in without quotes, or it would be a
        // string. The id keeps addresses apart when two customers share a name.
        const std::string email = id % 7 == 0 ? "NULL"
                                              : quoted(lower_ascii(first) + "." + lower_ascii(last) +
                                                       std::to_string(id) + "@example.com");
        // Customers are created three days apart, wrapping within 2020. The credit limit is 100.00
        // to 5000.00 in steps of 100.
        script += "INSERT INTO customers VALUES (" + std::to_string(id) + ", " +
                  quoted(first + " " + last) + ", " + quoted(place.city) + ", " +
                  quoted(place.country) + ", " + email + ", " +
                  date_time(2020, id * 3, sequence.next(24 * 60)) + ", " +
                  money((sequence.next(50) + 1) * 10000) + ")\n";
    }
}

void add_products(std::string& script, Sequence& sequence) {
    for (int id = 1; id <= sample_products; ++id) {
        // The adjective changes with each product and the noun after every eight: product 1 is
        // Compact Kettle, 8 is Solar Kettle, 9 is Compact Lamp. Product 41 would index past the
        // nouns.
        const std::string adjective = adjectives[static_cast<std::size_t>((id - 1) % adjectives.size())];
        const std::string noun = nouns[static_cast<std::size_t>((id - 1) / adjectives.size())];
        const std::string name = adjective + " " + noun;
        const int weight_grams = 200 + sequence.next(4800);
        // money() serves for kilograms here: 1234 grams become 123 hundredths, written 1.23.
        const std::string weight = id % 9 == 0 ? "NULL" : money(weight_grams / 10);
        // Only the chosen branch runs, so a NULL description makes no draw, and neither does a
        // NULL picture below. Changing which ids are NULL therefore shifts the later values.
        const std::string description =
            id % 10 == 0 ? "NULL"
                         : quoted("The " + name + " " + uses[static_cast<std::size_t>(sequence.next(uses.size()))] +
                                  ". Model " + std::to_string(1000 + id) + ", tested to last.");
        const std::string image = id % 5 == 0 ? "NULL" : picture(id, sequence);
        // Prices run from 4.99 to 304.98, and every sixth product is out of stock.
        script += "INSERT INTO products VALUES (" + std::to_string(id) + ", " + quoted(name) +
                  ", " + money(499 + sequence.next(30000)) + ", " + weight + ", " +
                  (id % 6 == 0 ? "0" : "1") + ", " + description + ", " + image + ")\n";
    }
}

void add_orders(std::string& script, Sequence& sequence) {
    // NULL fills three of the six places, so about half the orders have no discount.
    static constexpr std::array discounts{"NULL", "NULL", "NULL", "0.05", "0.10", "0.15"};
    for (int id = 1; id <= sample_orders; ++id) {
        // The draws start at 0 and the ids at 1, hence the + 1; it keeps both foreign keys on rows
        // that exist. Orders fall one day apart: order 1 on 2 January, order 365 back on 1 January
        // 2023.
        script += "INSERT INTO orders VALUES (" + std::to_string(id) + ", " +
                  std::to_string(sequence.next(sample_customers) + 1) + ", " +
                  std::to_string(sequence.next(sample_products) + 1) + ", " +
                  std::to_string(sequence.next(10) + 1) + ", " +
                  date_time(2023, id, sequence.next(24 * 60)) + ", " +
                  discounts[static_cast<std::size_t>(sequence.next(discounts.size()))] + ")\n";
    }
}

}  // namespace

// Customers and products go in before the orders that refer to them. Each call starts a fresh
// Sequence, so repeated calls return the same script.
std::string sample_database_script() {
    Sequence sequence;
    std::string script;
    create_tables(script);
    add_customers(script, sequence);
    add_products(script, sequence);
    add_orders(script, sequence);
    return script;
}

// True for "local" in any letter case, or for "local:" and a name that is not all digits: "Local"
// and "local:shop" match, "local:" and "local:1433" do not.
bool is_embedded_server(std::string_view server_name) {
    auto is_local = [](std::string_view word) {
        if (word.size() != 5)
            return false;
        for (std::size_t i = 0; i < 5; ++i) {
            char c = word[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != "local"[i])
                return false;
        }
        return true;
    };
    if (is_local(server_name))
        return true;
    // The size is tested first, so reading index 5 stays in range and at least one character
    // follows the colon.
    if (server_name.size() <= 6 || server_name[5] != ':' || !is_local(server_name.substr(0, 5)))
        return false;
    for (char c : server_name.substr(6))
        if (c < '0' || c > '9')
            return true;
    return false;
}

}  // namespace rowfeed::shell
