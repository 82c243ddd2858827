// Cost of one encrypted record write and one read that has to decrypt, against the floor the target
// is set by: OpenSSL's AES-256-CBC over the same JSON bytes plus the same SQLite write.
//
//   ours:     encryptedStore().set(record), then load(record), a read that bypasses the cache:
//             serialise, encrypt, Base64, SQLite write; SQLite read, Base64, decrypt, UTF-8 check, parse.
//   baseline: fresh IV, EVP encrypt, the same SQLite write (a stored text of ours, differing from the
//             one before, into the same table with the same pragmas), EVP decrypt.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/json.hpp>

#include "core/base/random.hpp"
#include "core/store/database.hpp"
#include "core/store/local_store.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = boost::json;

const std::string kKeyText = "5d2b8f0c7a1e4d6b9c3f2a8e0d7b5c1a4f6e9d2c8b0a3e5f7d1c9b4a6e2f8d0c";

// Records of an exact serialised size, in the two shapes the client keeps:
//   text:     "localUserData": tokens and profile fields, the rest a long draft message;
//   contacts: "localContactList": hundreds of small contact objects.
enum Shape { kText = 0, kContacts = 1 };

json::value padded(json::object record, std::size_t size) {
  record["note"] = "";
  std::size_t missing = size - json::serialize(record).size();
  record["note"] = std::string(missing, 'n');
  if (json::serialize(record).size() != size) throw std::logic_error("record size");
  return record;
}

json::value textRecord(std::size_t size) {
  std::string token(340, 'A');
  for (std::size_t i = 0; i < token.size(); ++i) token[i] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[(i * 37) % 64];
  json::object record{{"access_token", token}, {"refresh_token", token.substr(0, 200)}, {"username", "zoe"},
                      {"first_name", "Zoë"}, {"last_name", "Ångström"}, {"timezone", "Europe/Berlin"},
                      {"is_specialist", false}, {"oldMessage", json::object{{"chat_id", 42}, {"text", ""}}}};
  std::size_t missing = size > 1000 ? size - 1000 : 0;
  const std::string phrase = "Привет, see you at 10 — café ☕ ";
  std::string draft;
  while (draft.size() + phrase.size() <= missing) draft += phrase;
  record["oldMessage"].as_object()["text"] = draft;  // whole phrases only: never a cut character
  return padded(std::move(record), size);
}

json::value contactsRecord(std::size_t size) {
  json::array contacts;
  std::size_t contactsSize = 0;
  for (int i = 0; contactsSize + 400 < size; ++i) {
    json::object contact{{"id", 100000 + i},
                         {"username", "user" + std::to_string(i)},
                         {"first_name", "Zoë"},
                         {"last_name", "Ångström"},
                         {"avatar", "https://example.invalid/avatars/" + std::to_string(i) + ".jpg"},
                         {"main_phone", "+4915112345" + std::to_string(i % 1000)}};
    contactsSize += json::serialize(contact).size() + 1;
    contacts.push_back(std::move(contact));
  }
  return padded(json::object{{"tessary", std::move(contacts)}}, size);
}

json::value record(std::size_t size, std::int64_t shape) {
  return shape == kText ? textRecord(size) : contactsRecord(size);
}

const char* recordName(std::int64_t shape) { return shape == kText ? store::kLocalUserData : store::kLocalContactList; }

fs::path benchFolder(const char* name) {
  fs::path folder = fs::temp_directory_path() / ("tessary-store-bench-" + std::to_string(::getpid())) / name;
  fs::remove_all(folder);
  return folder;
}

void storeSetGet(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  json::value value = record(size, state.range(1));
  const char* name = recordName(state.range(1));
  boost::asio::io_context io;
  store::LocalStore local(io.get_executor(), benchFolder("ours"), kKeyText, base::systemRandom());
  store::StoreView& view = local.encryptedStore();
  for (auto _ : state) {
    view.set(name, std::move(value));
    value = *view.load(name);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(std::string(name) + ", " + store::Cipher(kKeyText).pathName());
}

class Evp {
 public:
  Evp() : context_(EVP_CIPHER_CTX_new()) {}
  ~Evp() { EVP_CIPHER_CTX_free(context_); }
  Evp(const Evp&) = delete;
  Evp& operator=(const Evp&) = delete;

  std::size_t run(bool encrypt, const unsigned char* key, const unsigned char* iv, const unsigned char* in,
                  std::size_t size, unsigned char* out) {
    int written = 0;
    int last = 0;
    bool ok = EVP_CipherInit_ex(context_, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(context_, out, &written, in, static_cast<int>(size)) == 1 &&
              EVP_CipherFinal_ex(context_, out + written, &last) == 1;
    if (!ok) throw std::runtime_error("EVP failed");
    return static_cast<std::size_t>(written + last);
  }

 private:
  EVP_CIPHER_CTX* context_;
};

void opensslSqlite(benchmark::State& state) {
  auto size = static_cast<std::size_t>(state.range(0));
  std::string text = json::serialize(record(size, state.range(1)));
  const char* name = recordName(state.range(1));
  // What our write puts in the table. Two of them, written in turn: SQLite leaves a page alone when
  // its new content equals the old, so writing one text over itself would cost next to nothing,
  // whereas every real write differs from the last (fresh initialisation vector).
  base::SeededRandom seeded(1);
  store::Cipher cipher(kKeyText);
  const std::string stored[2] = {cipher.encryptText(text, seeded), cipher.encryptText(text, seeded)};
  std::size_t turn = 0;
  store::Database db(benchFolder("baseline"), nullptr);
  Evp evp;
  unsigned char key[32];
  RAND_bytes(key, sizeof key);
  std::string ciphertext(size + 32, '\0');
  std::string plaintext(size + 32, '\0');
  auto* cipherBytes = reinterpret_cast<unsigned char*>(ciphertext.data());
  auto* plainBytes = reinterpret_cast<unsigned char*>(plaintext.data());
  for (auto _ : state) {
    unsigned char iv[16];
    RAND_bytes(iv, sizeof iv);
    std::size_t sealed =
        evp.run(true, key, iv, reinterpret_cast<const unsigned char*>(text.data()), text.size(), cipherBytes);
    db.set(name, stored[turn ^= 1]);
    std::size_t opened = evp.run(false, key, iv, cipherBytes, sealed, plainBytes);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

constexpr int kRepetitions = 9;

void shapes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"bytes", "contacts"});
  for (std::int64_t size : {1024, 65536}) {
    for (std::int64_t shape : {kText, kContacts}) benchmark->Args({size, shape});
  }
  benchmark->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(storeSetGet)->Name("store_set_get")->Apply(shapes);
BENCHMARK(opensslSqlite)->Name("openssl_sqlite")->Apply(shapes);

// Shows the usual table and keeps each benchmark's median CPU time, in microseconds, for the summary.
// CPU time rather than wall time: the machines this runs on are shared, and waiting for a core is
// not a cost of either side.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
    }
  }
  double median(const std::string& name) const {
    auto found = medians_.find(name);
    return found == medians_.end() ? -1 : found->second;
  }

 private:
  std::map<std::string, double> medians_;
};

void summarise(const MedianReporter& reporter, const std::string& label, const std::string& args) {
  double ours = reporter.median("store_set_get/" + args);
  double floor = reporter.median("openssl_sqlite/" + args);
  if (ours < 0 || floor <= 0) return;
  std::printf("bench store_set_get_%s: %.2f us\n", label.c_str(), ours);
  std::printf("bench openssl_sqlite_%s: %.2f us\n", label.c_str(), floor);
  std::printf("ratio store_set_get_%s: %.2f (target <= 2)\n", label.c_str(), ours / floor);
}

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two sides run interleaved in random order, so a stretch of load from elsewhere
  // on the machine falls on both rather than on whichever happened to run then.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool given = std::any_of(args.begin(), args.end(), [](const char* arg) {
    return std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
  });
  if (!given) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The headline figures use the record each size stands for in the client: a 1 KiB user record
  // (tokens, profile) and a 64 KiB cached contact list. The other two shapes follow.
  summarise(reporter, "1k", "bytes:1024/contacts:0");
  summarise(reporter, "64k", "bytes:65536/contacts:1");
  summarise(reporter, "1k_contacts", "bytes:1024/contacts:1");
  summarise(reporter, "64k_text", "bytes:65536/contacts:0");
  std::error_code ignored;
  fs::remove_all(fs::temp_directory_path() / ("tessary-store-bench-" + std::to_string(::getpid())), ignored);
  return 0;
}
