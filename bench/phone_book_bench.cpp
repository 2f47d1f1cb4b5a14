// How many phone-book look-ups per second a 10,000-entry book allows: whole
// numbers, numbers found by a prefix, and numbers that are not in the book.
// The monitor looks a name up for every call notice and channel line, so a
// look-up must cost next to nothing.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "numbers/least_cost_routing.h"
#include "numbers/phone_book.h"
#include "numbers/phone_book_record.h"
#include "platform/clock.h"
#include "platform/locations.h"
#include "platform/machine.h"
#include "platform/notifier.h"
#include "platform/process.h"

namespace {

using vorlund::numbers::PhoneBook;

// Book size; every entry gets a distinct number from book_number.
constexpr int kEntries = 10'000;

// Numbers 7 apart: i = 0 gives 0300000000, i = 9999 gives 0300069993, all ten digits.
std::string book_number(int i) {
    return "0" + std::to_string(300'000'000 + i * 7);
}

void look_up(benchmark::State& state, int kind) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vorlund-book-bench-" + std::to_string(getpid()));
    const std::filesystem::path data = root / "data";
    std::filesystem::create_directories(data);
    {
        std::ofstream out(data / "telbook.dat", std::ios::binary);
        for (int i = 0; i < kEntries; ++i) {
            // Each record holds a name, the number and the same number behind 0171.
            out << vorlund::numbers::pack_phone_book_record(
                "Name " + std::to_string(i), book_number(i), "0171" + book_number(i), 1);
        }
    }

    vorlund::platform::FakeClock clock;
    vorlund::platform::RecordingNotifier notifier;
    vorlund::platform::RecordingLauncher launcher;
    vorlund::platform::Machine machine(vorlund::platform::Locations::under_root(root), clock,
                                       notifier, launcher);
    vorlund::numbers::LeastCostRouting routing(machine);
    PhoneBook book(machine, routing);
    // The read and every look-up take the directory with its trailing slash.
    const std::string directory = data.string() + "/";
    book.SEARCH_Read(directory);

    std::vector<std::string> numbers;
    // 1,000 look-ups spread over the book at indices 0, 9, 18 up to 8991; i = 1 looks up
    // 0300000063, which kind 1 turns into 0300000063123 and kind 2 into 08990300000063.
    for (int i = 0; i < 1'000; ++i) {
        const std::string number = book_number(i * 9 % kEntries);
        // Kind 0 is the stored number, kind 1 adds digits after it, kind 2 puts 0899 in front.
        numbers.push_back(kind == 0 ? number : kind == 1 ? number + "123" : "0899" + number);
    }

    // One name buffer is reused as the output of every look-up.
    std::string name;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.SEARCH_withNumber(directory, numbers[next], name));
        // Cycles through the 1,000 numbers for as many iterations as the library runs.
        next = next + 1 == numbers.size() ? 0 : next + 1;
    }
    state.counters["lookups_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Removes the book file and the whole temporary tree.
    std::filesystem::remove_all(root);
}

void BM_PhoneBookWholeNumber(benchmark::State& state) {
    look_up(state, 0);
}
void BM_PhoneBookPrefix(benchmark::State& state) {
    look_up(state, 1);
}
void BM_PhoneBookNotFound(benchmark::State& state) {
    look_up(state, 2);
}

BENCHMARK(BM_PhoneBookWholeNumber);
BENCHMARK(BM_PhoneBookPrefix);
BENCHMARK(BM_PhoneBookNotFound);

}  // namespace

BENCHMARK_MAIN();
