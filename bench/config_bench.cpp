// Throughput of decodeStartlets on generated configurations of about 100 KB,
// 1 MB and 10 MB, next to nlohmann::json::parse on the same bytes, plus
// scaling runs for the inputs that could hide a quadratic path: many
// repeated keys, one very long string and deep nesting. Prints the speed
// ratio at each size at the end; exits with status 1 when the decoder is
// slower than the parser at any size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "startlets/config/decode.hpp"

namespace {

// A small deterministic generator, so that every run measures the same text.
class Lcg {
 public:
  std::uint32_t next(std::uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % bound;
  }

 private:
  std::uint64_t state_ = 42;
};

// Text with plain words, escapes and raw multi-byte UTF-8, about `length`
// bytes as written in JSON.
std::string jsonText(Lcg& random, std::size_t length) {
  static const char* const kPieces[] = {
      "Program Files",  "C:\\\\Tools\\\\", "line\\nbreak", "caf\\u00e9",
      "\\ud83d\\ude00", "\\\"quoted\\\"",  "na\xC3\xAFve", "\xE6\xBC\xA2\xE5\xAD\x97",
      "/usr/local/bin", "-flag=1",
  };
  std::string text = "\"";
  while (text.size() < length) {
    text += kPieces[random.next(10)];
    text += ' ';
  }
  return text + "\"";
}

std::string nestedUnknownValue(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "[{\"k\":";
  text += "null";
  for (int i = 0; i < depth; ++i) text += "}]";
  return text;
}

std::string entryObject(Lcg& random, int index) {
  std::string entry = "{\"name\":\"draft\",\"name\":" + jsonText(random, 24);
  entry += ",\"Path\":" + jsonText(random, 120);
  entry += ",\"disabled\":" + std::string(index % 3 == 0 ? "true" : "false");
  entry += ",\"procname\":\"program" + std::to_string(index) + ".exe\"";
  entry += ",\"procs\":[\"tray.exe\",\"helper.exe\"],\"procsaction\":\"hide\"";
  entry += ",\"flags\":[\"-x\",\"-y\"],\"flags\":[" + jsonText(random, 30) + ",null," +
           jsonText(random, 40) + "]";
  entry += ",\"workdir\":" + jsonText(random, 60) + ",\"action\":\"click\"";
  entry += ",\"actionparams\":[\"200\",\"15\"],\"ACTIONDELAY\":" + std::to_string(index * 7);
  if (index % 10 == 0) entry += ",\"notes\":" + jsonText(random, 2000);
  if (index % 50 == 0) entry += ",\"extra\":" + nestedUnknownValue(64);
  return entry + "}";
}

// A configuration of about `targetBytes`: many entries, then the "entries"
// key again with a list that merges into the first one.
std::string generateConfiguration(std::size_t targetBytes) {
  Lcg random;
  std::string text = "{\"comment\":" + jsonText(random, 200) + ",\"entries\":[";
  int count = 0;
  while (text.size() < targetBytes) {
    if (count != 0) text += ',';
    text += entryObject(random, count++);
  }
  text += "],\"entries\":[";
  for (int i = 0; i < count; ++i) text += i % 100 == 0 ? "{\"name\":\"late\"}," : "null,";
  text.back() = ']';
  return text + "}";
}

// ---- Throughput against the parser ------------------------------------------

const std::vector<std::pair<std::string, std::size_t>> kSizes = {
    {"100KB", 100 * 1000}, {"1MB", 1000 * 1000}, {"10MB", 10 * 1000 * 1000}};

const std::string& configurationOfSize(std::size_t bytes) {
  static std::map<std::size_t, std::string> cache;
  auto found = cache.find(bytes);
  if (found == cache.end()) found = cache.emplace(bytes, generateConfiguration(bytes)).first;
  return found->second;
}

void decodeGenerated(benchmark::State& state, std::size_t bytes) {
  const std::string& text = configurationOfSize(bytes);
  for (auto _ : state) {
    auto result = startlets::decodeStartlets(text);
    if (!result.ok()) {
      state.SkipWithError(result.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parseGenerated(benchmark::State& state, std::size_t bytes) {
  const std::string& text = configurationOfSize(bytes);
  for (auto _ : state) {
    auto document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// ---- Scaling: time must grow linearly with N ----------------------------------

void runDecode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto result = startlets::decodeStartlets(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}

// One entry whose "flags" key occurs N times, and N repeats of "entries".
void BM_RepeatedKeys(benchmark::State& state) {
  std::string entry = "{";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    entry += "\"flags\":[\"a\",\"b\",null],\"NAME\":\"n" + std::to_string(i) + "\",";
  }
  entry += "\"path\":\"p\"}";
  std::string text = "{";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "\"entries\":[null,{\"name\":\"x\"}],";
  text += "\"entries\":[" + entry + "]}";
  runDecode(state, text);
}

// One string of N bytes, half of them escapes.
void BM_LongString(benchmark::State& state) {
  std::string text = "{\"entries\":[{\"name\":\"";
  while (static_cast<std::int64_t>(text.size()) < state.range(0)) text += "abc\\u00e9\\n\\\\";
  runDecode(state, text + "\"}]}");
}

// An unknown key holding N nested levels, next to a real entry.
void BM_DeepNesting(benchmark::State& state) {
  std::string text = "{\"extra\":";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "[";
  for (std::int64_t i = 0; i < state.range(0); ++i) text += "]";
  runDecode(state, text + ",\"entries\":[{\"name\":\"n\"}]}");
}

// Many small entries.
void BM_ManyEntries(benchmark::State& state) {
  std::string text = "{\"entries\":[";
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    text += "{\"name\":\"e" + std::to_string(i) + "\",\"flags\":[\"-a\"],\"actiondelay\":5},";
  }
  text.back() = ']';
  runDecode(state, text + "}");
}

// Baseline for BM_ManyEntries: builds the same records without any JSON, to
// tell the decoder's own cost from the cost of the record's memory, which
// grows faster than linearly once it no longer fits the allocator's reuse.
void BM_BuildEntriesOnly(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<startlets::Entry> entries;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      startlets::Entry& entry = entries.emplace_back();
      entry.Name = std::string("e").append(std::to_string(i));
      entry.Flags.emplace().push_back("-a");
      entry.ActionDelay = 5;
    }
    benchmark::DoNotOptimize(entries);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_RepeatedKeys)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_LongString)->RangeMultiplier(10)->Range(10000, 10000000)->Complexity();
BENCHMARK(BM_DeepNesting)->Arg(100)->Arg(1000)->Arg(3000)->Arg(10000)->Complexity();
BENCHMARK(BM_ManyEntries)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_BuildEntriesOnly)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

// Keeps the throughput of the size runs for the closing comparison: the
// median when the runs are repeated, else the single run's figure.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find("bytes_per_second");
      if (run.error_occurred || found == run.counters.end()) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      bytesPerSecond_[run.run_name.str()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints decoder and parser speeds per size; false when the decoder is
  // slower at some size.
  bool printComparison() const {
    bool decoderNeverSlower = true;
    std::printf("\n%-6s %14s %14s %8s   (MB = 10^6 bytes)\n", "size", "decode MB/s", "parse MB/s",
                "ratio");
    for (const auto& [label, bytes] : kSizes) {
      const auto decode = bytesPerSecond_.find("decodeStartlets/" + label);
      const auto parse = bytesPerSecond_.find("nlohmann::json::parse/" + label);
      if (decode == bytesPerSecond_.end() || parse == bytesPerSecond_.end()) continue;
      const double ratio = decode->second / parse->second;
      std::printf("%-6s %14.1f %14.1f %7.2fx\n", label.c_str(), decode->second / 1e6,
                  parse->second / 1e6, ratio);
      if (ratio < 1.0) decoderNeverSlower = false;
    }
    return decoderNeverSlower;
  }

 private:
  std::map<std::string, double> bytesPerSecond_;
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [label, bytes] : kSizes) {
    benchmark::RegisterBenchmark(("decodeStartlets/" + label).c_str(), decodeGenerated, bytes)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("nlohmann::json::parse/" + label).c_str(), parseGenerated, bytes)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.printComparison() ? 0 : 1;
}
