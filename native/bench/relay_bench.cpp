// Loopback benchmark of the relay: many calls at once against a slow server,
// and the cost of one call next to a bare libcurl GET of the same address.
#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "relay.h"
#include "support/test_pki.h"
#include "support/test_server.h"

namespace {

using namespace frerin::relay;
using frerin::relay::testing::Script;
using frerin::relay::testing::TestPki;
using frerin::relay::testing::TestServer;
using Clock = std::chrono::steady_clock;

// At 200 ms per answer, 200 calls made one after another would take 40 s, while calls that truly
// overlap can finish in little more than one delay.
constexpr int kConcurrentCalls = 200;
constexpr int kDelayMs = 200;
constexpr int kSamples = 60;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. The list must not be empty,
// since an empty one has no middle element to index. For 1, 2, 4, 9 it gives (2 + 4) / 2 = 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Returning the full byte count tells libcurl that the data was consumed; a smaller number would
// abort the transfer with a write error.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The plainest GET libcurl can do with the same roots, protocol and header.
bool bare_get(const std::string& url, const std::string& roots) {
    // A new handle for each call means no connection is reused, so each GET pays for its own TCP
    // and TLS handshake.
    CURL* h = curl_easy_init();
    if (h == nullptr) return false;
    // With CURL_BLOB_NOCOPY libcurl reads straight from `roots`, so the string must stay alive and
    // unchanged until the transfer is over.
    curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
    const CURLcode rc = curl_easy_perform(h);
    // Stays 0 when no reply arrives. An HTTP error such as 404 still ends in CURLE_OK here, so the
    // status has to be checked as well.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(h);
    return rc == CURLE_OK && status == 200;
}

// Adds user and system time over all threads of the process. A timeval of 1 s and 500000 us
// becomes 1000 + 500 = 1500 ms.
double cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& tv) { return tv.tv_sec * 1000.0 + tv.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Spawns kConcurrentCalls slow calls at once and waits for every answer.
bool burst(const char* name, const Settings& settings, const TestServer& server) {
    // The callbacks capture these locals by reference, so this function must not return before the
    // last callback has used them; the wait below ensures that.
    std::mutex mutex;
    std::condition_variable done;
    int answered = 0;
    int succeeded = 0;
    // The server's counter is not reset here, so the printed figure is the difference from this
    // starting value.
    const int connections_before = server.connections();
    const nlohmann::json slow_args{{"resource", "10min"}, {"query", ""}};
    const double cpu_before = cpu_ms();
    const auto start = Clock::now();
    for (int i = 0; i < kConcurrentCalls; ++i) {
        spawn(
            Command::ImoWeather, slow_args,
            [&](CommandResult result) {
                // Notifying under the lock keeps the waiter from seeing the final count, returning
                // and destroying `done` while notify_all is still running.
                std::lock_guard lock(mutex);
                ++answered;
                // A failed call still counts as answered, otherwise the wait would never end.
                if (result.ok() && result.value().status == 200) ++succeeded;
                done.notify_all();
            },
            settings);
    }
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before sleeping, so answers that all arrived earlier are not
        // missed, and spurious wake-ups do no harm.
        done.wait(lock, [&] { return answered == kConcurrentCalls; });
    }
    const double wall = ms_since(start);
    // `succeeded` can be read without the lock, because each callback has already made its update.
    // A wall time of 250 ms prints as 1.25 delays.
    std::printf(
        "%s: all %d answered after %.1f ms = %.2f delays (one after another: %d delays); "
        "%d succeeded; %d connections; %.0f ms CPU in this process (client and server)\n",
        name, kConcurrentCalls, wall, wall / kDelayMs, kConcurrentCalls, succeeded,
        server.connections() - connections_before, cpu_ms() - cpu_before);
    return succeeded == kConcurrentCalls;
}

}  // namespace

int main() {
    // Done before any server or call starts, because libcurl's global set-up is not guaranteed to
    // be thread-safe in every build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const TestPki pki = TestPki::generate("Frerin Bench Authority");
    TestServer server(TestServer::Options{&pki, 1});
    Settings settings;
    // These services all share one loopback origin, so the request path alone selects the scripted
    // answer.
    settings.imo_xml = settings.imo_api = settings.noaa_swpc = settings.open_meteo = settings.road_maps =
        settings.road_traffic = server.origin();
    settings.ca_pem = pki.ca_pem;

    server.script(
        "/weather/observations/aws/10min",
        Script{.headers = {"Content-Type: application/json"}, .body = "{\"slow\":true}", .delay_ms = kDelayMs});
    // Has no scripted delay, so the single-call timings show the cost of the client and the
    // connection.
    server.script("/weather/observations/aws/hour",
                  Script{.headers = {"Content-Type: application/json"}, .body = "{\"fast\":true}"});

    // Many calls at once against a server that takes kDelayMs to answer each,
    // over TLS and once more over plain HTTP to show what the handshakes cost.
    TestServer plain(TestServer::Options{nullptr, 1});
    plain.script("/weather/observations/aws/10min", Script{.body = "{\"slow\":true}", .delay_ms = kDelayMs});
    Settings plain_settings = settings;
    plain_settings.imo_api = plain.origin();
    std::printf("concurrent calls: %d, server delay per answer: %d ms\n", kConcurrentCalls, kDelayMs);
    // If the https burst fails, the http burst is skipped; the single-call samples still run.
    const bool burst_ok = burst("https", settings, server) && burst("http", plain_settings, plain);

    // One call at a time: the relay against a bare libcurl GET of the same address.
    const nlohmann::json fast_args{{"resource", "hour"}, {"query", ""}};
    const std::string url = server.origin() + "/weather/observations/aws/hour";
    std::vector<double> relay_ms;
    std::vector<double> bare_ms;
    int failures = 0;
    // Results and failures of these rounds are ignored, so first-use costs stay out of the
    // medians.
    for (int i = 0; i < 3; ++i) {  // warm-up
        (void)run(Command::ImoWeather, fast_args, settings);
        (void)bare_get(url, pki.ca_pem);
    }
    // Relay and bare calls alternate, so a slow spell on the machine tends to affect both series
    // alike.
    for (int i = 0; i < kSamples; ++i) {
        auto t = Clock::now();
        const CommandResult result = run(Command::ImoWeather, fast_args, settings);
        relay_ms.push_back(ms_since(t));
        // The time is already stored, so a failed call stays in the median but makes the exit code
        // 1.
        if (!result.ok()) ++failures;
        t = Clock::now();
        if (!bare_get(url, pki.ca_pem)) ++failures;
        bare_ms.push_back(ms_since(t));
    }
    const double relay_median = median(relay_ms);
    const double bare_median = median(bare_ms);
    std::printf("single call samples: %d each\n", kSamples);
    std::printf("relay call median: %.3f ms\n", relay_median);
    std::printf("bare libcurl GET median: %.3f ms\n", bare_median);
    std::printf("ratio relay/bare: %.2f\n", relay_median / bare_median);
    std::printf("failed single calls: %d\n", failures);

    // Only failed calls decide the exit code; slow timings are printed but do not fail the
    // benchmark.
    const bool ok = burst_ok && failures == 0;
    return ok ? 0 : 1;
}
