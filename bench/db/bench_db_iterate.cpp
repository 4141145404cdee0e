// How much the dataset framework costs per record: walking N records with Next and reading
// two fields, against a plain loop reading the same two values straight from the same rows.
// Reports, for N = 10k, 100k and 1M, the time per record of each and their ratio, and how
// the framework's per-record time at each N compares with that at 10k (a ring of buffers
// should make it flat). Ratios only: absolute times depend on the machine.
#include "host/db/DataLink.h"
#include "host/db/DataSource.h"
#include "tests/db/ArrayDataSet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

using namespace host;
using dbtest::TArrayDataSet;

namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs, in nanoseconds per record.
double time_per_record(int rows, int repeats, const std::function<double()>& body, double& sink) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        auto start = Clock::now();
        sink += body();
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best = std::min(best, ns / rows);
    }
    return best;
}

std::unique_ptr<TArrayDataSet> make_rows(int rows) {
    auto ds = std::make_unique<TArrayDataSet>(
        nullptr, std::vector<dbtest::TColumn>{{"ID", ftInteger}, {"Name", ftString, 20}, {"Amount", ftFloat}});
    for (int i = 1; i <= rows; ++i)
        ds->AddRow({i, "row", i * 0.5});
    return ds;
}

class GridLink : public TDataLink {};

struct Result {
    double plain;
    double dataset;
    double with_grid;
};

Result measure(int rows, double& sink) {
    auto ds = make_rows(rows);
    const int id_at = ds->ColumnOffset(0) + 1;
    const int amount_at = ds->ColumnOffset(2) + 1;
    const int repeats = std::max(3, 3000000 / rows);   // a few million records per figure

    Result r{};
    r.plain = time_per_record(rows, repeats, [&] {
        double sum = 0;
        for (int i = 0; i < ds->RowCount(); ++i) {
            const std::byte* row = ds->RowData(i);
            std::int32_t id;
            double amount;
            std::memcpy(&id, row + id_at, sizeof id);
            std::memcpy(&amount, row + amount_at, sizeof amount);
            sum += id + amount;
        }
        return sum;
    }, sink);

    ds->Open();
    TField* id = ds->FieldByName("ID");
    TField* amount = ds->FieldByName("Amount");
    auto walk = [&] {
        double sum = 0;
        ds->First();
        while (!ds->Eof()) {
            sum += id->AsInteger() + amount->AsFloat();
            ds->Next();
        }
        return sum;
    };
    r.dataset = time_per_record(rows, repeats, walk, sink);

    TDataSource source(nullptr);
    GridLink grid;
    grid.SetBufferCount(10);
    source.SetDataSet(ds.get());
    grid.SetDataSource(&source);
    r.with_grid = time_per_record(rows, repeats, walk, sink);
    grid.SetDataSource(nullptr);
    return r;
}

}  // namespace

int main() {
    double sink = 0;
    const int sizes[] = {10000, 100000, 1000000};
    Result results[3];
    for (int i = 0; i < 3; ++i)
        results[i] = measure(sizes[i], sink);

    std::printf("records     plain ns/rec  Next ns/rec  ratio   Next+10-row link ns/rec  ratio   growth vs 10k\n");
    for (int i = 0; i < 3; ++i) {
        const Result& r = results[i];
        std::printf("%9d  %12.2f  %11.2f  %6.1fx  %23.2f  %6.1fx  %6.2fx\n", sizes[i], r.plain, r.dataset,
                    r.dataset / r.plain, r.with_grid, r.with_grid / r.plain, r.dataset / results[0].dataset);
    }
    std::printf("(checksum %g)\n", sink);
    return 0;
}
