// One GET over libcurl. Redirects are followed here rather than by libcurl so
// that every hop gets its own proxy choice and the final reply is known for
// certain: only its headers mark the line between a sending and a read failure.
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ascii.h"
#include "detail.h"

namespace frerin::relay::detail {
namespace {

constexpr int kMaxRedirects = 10;
// With no call in flight or waiting, only a new call gives the loop work, and a new call
// wakes the poll: an idle program need not wake every second.
constexpr long kIdlePollMs = 60'000;
constexpr long kBusyPollMs = 1000;

CURLcode global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] {
        // With CURLOPT_NOSIGNAL (needed when calls run on many threads) libcurl
        // leaves SIGPIPE alone, and a peer that hangs up during a TLS write
        // would end the process. Only the default action is replaced.
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
        result = curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    return result;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackDeleter {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

// Gives each connection's TLS context a store of its own over the parsed
// roots. Parsing the public bundle takes some 20 ms, far more than a loopback
// call, so certificates are parsed once; libcurl changes the store's flags
// after this callback, so the store itself is never shared.
CURLcode install_roots(CURL*, void* ssl_ctx, void* user) {
    const auto* roots = static_cast<const RootStore*>(user);
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) return CURLE_OUT_OF_MEMORY;
    for (X509* cert : roots->certs) {
        if (X509_STORE_add_cert(store, cert) != 1) {
            X509_STORE_free(store);
            ERR_clear_error();
            return CURLE_SSL_CACERT_BADFILE;
        }
    }
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);
    return CURLE_OK;
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

FetchError client_error(std::string message) { return {FetchStage::Client, std::move(message)}; }
FetchError send_error(std::string message) { return {FetchStage::Send, std::move(message)}; }

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// What one hop of the exchange saw.
struct Hop {
    CURL* handle = nullptr;
    HeaderState headers;
    bool out_of_memory = false;
    bool too_large = false;  // the body ran past the limit
    std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    try {
        const bool go_on = read_header_line(hop.headers, std::string_view(data, length), [&hop] {
            long status = 0;
            curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &status);
            return status;
        });
        return go_on ? length : 0;
    } catch (const std::bad_alloc&) {
        hop.out_of_memory = true;
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& hop = *static_cast<Hop*>(user);
    const std::size_t length = size * count;
    if (length > hop.headers.body_limit - hop.body.size()) {
        hop.too_large = true;
        return 0;  // libcurl stops the transfer; nothing past the limit is held
    }
    try {
        hop.body.append(data, length);
        return length;
    } catch (const std::bad_alloc&) {
        hop.out_of_memory = true;
        return 0;
    }
}

std::string conflicting_length_text() { return "the response has Content-Length headers that disagree"; }

std::string describe(CURLcode code, const char* error_buffer) {
    std::string text(error_buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text.empty() ? std::string(curl_easy_strerror(code)) : text;
}

// Resolves a Location against the address that answered with it.
Result<std::string> resolve_location(const std::string& current, const std::string& location) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return Error{"out of memory"};
    CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, current.c_str(), 0);
    if (rc == CURLUE_OK) {
        rc = curl_url_set(url.get(), CURLUPART_URL, normalize_address(location).c_str(), CURLU_NON_SUPPORT_SCHEME);
    }
    if (rc != CURLUE_OK) {
        return Error{std::string("Bad redirect address: ") + curl_url_strerror(rc)};
    }
    char* scheme = nullptr;
    char* full = nullptr;
    curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0);
    std::string scheme_text = scheme != nullptr ? scheme : "";
    curl_free(scheme);
    if (scheme_text != "http" && scheme_text != "https") {
        return Error{std::string(curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)) +
                     ": redirect to a scheme other than http or https"};
    }
    rc = curl_url_get(url.get(), CURLUPART_URL, &full, 0);
    if (rc != CURLUE_OK) {
        return Error{std::string("Bad redirect address: ") + curl_url_strerror(rc)};
    }
    std::string result(full);
    curl_free(full);
    return result;
}

}  // namespace

bool read_header_line(HeaderState& state, std::string_view line, const std::function<long()>& status_of_block) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Trailers after a chunked body come through here too; they are not headers of the reply.
    if (state.final_headers) return true;
    if (line.substr(0, 5) == "HTTP/") {
        // A new header block: an interim or redirect block must not leak into the final one.
        state.content_type.reset();
        state.location.reset();
        state.declared_length.reset();
        state.conflicting_length = false;
        return true;
    }
    if (line.empty()) {
        const long status = status_of_block();
        if (status >= 100 && status < 200) return true;
        state.status = status;
        if (is_redirect(status) && state.location) {
            state.redirect = true;
            return false;  // stop this hop; the next one starts a new connection
        }
        state.final_headers = true;
        // A declared length past the limit is refused before any of the body is read.
        if (state.declared_length && *state.declared_length > state.body_limit) {
            state.too_large = true;
            return false;
        }
        return !state.conflicting_length;
    }
    if (line.front() == ' ' || line.front() == '\t') return true;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (!state.content_type && ascii_iequals(name, "content-type")) state.content_type = std::string(value);
    if (!state.location && ascii_iequals(name, "location")) state.location = std::string(value);
    if (ascii_iequals(name, "content-length")) {
        // A list ("5, 5") or a repeated header is one length only when every value agrees;
        // otherwise nobody can tell where the body ends.
        std::string_view rest = value;
        while (true) {
            const auto comma = rest.find(',');
            const std::string_view item = trim_ows(rest.substr(0, comma));
            std::uint64_t declared = 0;
            const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), declared);
            if (error == std::errc() && end == item.data() + item.size() && !item.empty()) {
                if (state.declared_length && *state.declared_length != declared) state.conflicting_length = true;
                state.declared_length = declared;
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return true;
}

std::string body_limit_text(std::size_t limit) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::string size = limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes";
    return "the response body is larger than the " + size + " limit";
}

RootStore::~RootStore() {
    for (X509* cert : certs) X509_free(cert);
}

Result<std::shared_ptr<const RootStore>> load_roots(std::string_view pem) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return Error{"out of memory"};
    std::unique_ptr<STACK_OF(X509_INFO), InfoStackDeleter> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    auto roots = std::make_shared<RootStore>();
    for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
        X509* cert = sk_X509_INFO_value(infos.get(), i)->x509;
        if (cert == nullptr) continue;
        X509_up_ref(cert);
        roots->certs.push_back(cert);
    }
    if (roots->certs.empty()) return Error{"no usable root certificate in the trusted set"};
    return std::shared_ptr<const RootStore>(std::move(roots));
}

namespace {

using Clock = std::chrono::steady_clock;

// One call on the transfer thread, from its admission to its one outcome.
struct Transfer {
    Request request;
    ProxyEnvironment env;
    FetchDone done;
    std::shared_ptr<const RootStore> roots;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    Clock::time_point deadline;
    std::string url;
    int redirects = 0;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<Hop> hop;
    std::string proxy;
    char error_buffer[CURL_ERROR_SIZE] = {};
};

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs tasks one after another on a thread of its own: answers are built and handed over
// there (decoding a large body takes a while), so the transfer thread keeps reading.
class AnswerThread {
public:
    std::optional<Error> start() {
        try {
            std::thread([this] { work(); }).detach();
            return std::nullopt;
        } catch (const std::exception& error) {
            return Error{error.what()};
        }
    }

    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return !tasks_.empty(); });
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            try {
                task();
            } catch (...) {
                // A throwing responder must not end the thread every later answer needs.
            }
            task = nullptr;  // the call's captures go before the next wait
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

std::string waited_too_long_text(long timeout_ms) {
    return "Operation timed out after " + std::to_string(timeout_ms) +
           " milliseconds while waiting behind other calls to the same service";
}

std::string queue_full_text() {
    return "refused: " + std::to_string(kServiceWaiting) + " calls to the same service are already waiting";
}

class TransferLoop {
public:
    // Never destroyed: calls may still be running when the process ends.
    static TransferLoop* instance(Error& failure) {
        static TransferLoop* loop = nullptr;
        static Error reason;
        static std::once_flag once;
        std::call_once(once, [] {
            auto* candidate = new TransferLoop();
            if (auto error = candidate->start()) {
                reason = *error;
                // The threads that did start keep their pointer; the object stays.
                return;
            }
            loop = candidate;
        });
        if (loop == nullptr) failure = reason;
        return loop;
    }

    void submit(std::unique_ptr<Transfer> transfer) {
        {
            std::lock_guard lock(mutex_);
            incoming_.push_back(std::move(transfer));
        }
        curl_multi_wakeup(multi_.get());
    }

    void answer(std::function<void()> task) { answers_.post(std::move(task)); }

private:
    struct Service {
        std::size_t active = 0;
        std::deque<std::unique_ptr<Transfer>> waiting;
    };

    TransferLoop() = default;

    std::optional<Error> start() {
        if (const CURLcode rc = global_init(); rc != CURLE_OK) return Error{curl_easy_strerror(rc)};
        multi_.reset(curl_multi_init());
        if (!multi_) return Error{"could not create the transfer loop"};
        if (auto error = answers_.start()) return error;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::exception& error) {
            return Error{error.what()};
        }
        // Registered after libcurl's set-up, so it runs before the TLS library's clean-up.
        std::atexit(&TransferLoop::stop_at_exit);
        return std::nullopt;
    }

    void finish(std::unique_ptr<Transfer> transfer, FetchOutcome outcome) {
        answers_.post([done = std::move(transfer->done), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        });
    }

    // Lets a call in, or queues it behind the calls its service already has open.
    void admit(std::unique_ptr<Transfer>& transfer) {
        Service& service = services_[transfer->request.service];
        if (service.active < kServiceConnections) {
            ++service.active;
            if (auto failure = launch(transfer, false)) {
                --service.active;
                finish(std::move(transfer), std::move(*failure));
            }
        } else if (service.waiting.size() < kServiceWaiting) {
            service.waiting.push_back(std::move(transfer));
        } else {
            finish(std::move(transfer), send_error(queue_full_text()));
        }
    }

    // A call has ended: its service's connection goes to the next waiting call.
    void release(const std::string& name) {
        const auto found = services_.find(name);
        if (found == services_.end()) return;
        Service& service = found->second;
        --service.active;
        while (service.active < kServiceConnections && !service.waiting.empty()) {
            std::unique_ptr<Transfer> next = std::move(service.waiting.front());
            service.waiting.pop_front();
            ++service.active;
            if (auto failure = launch(next, true)) {
                --service.active;
                finish(std::move(next), std::move(*failure));
            }
        }
        if (service.active == 0 && service.waiting.empty()) services_.erase(found);
    }

    // The call's outcome; its service's connection is given back.
    void end(std::unique_ptr<Transfer> transfer, FetchOutcome outcome) {
        const std::string service = transfer->request.service;
        transfer->easy.reset();
        finish(std::move(transfer), std::move(outcome));
        release(service);
    }

    // Calls whose time ran out while they waited fail now with their own time-out.
    Clock::time_point expire_waiting(Clock::time_point now) {
        Clock::time_point next = Clock::time_point::max();
        for (auto entry = services_.begin(); entry != services_.end();) {
            auto& waiting = entry->second.waiting;
            for (auto it = waiting.begin(); it != waiting.end();) {
                if ((*it)->deadline <= now) {
                    const long timeout_ms = (*it)->request.timeout_ms;
                    finish(std::move(*it), send_error(waited_too_long_text(timeout_ms)));
                    it = waiting.erase(it);
                } else {
                    next = std::min(next, (*it)->deadline);
                    ++it;
                }
            }
            entry = entry->second.active == 0 && waiting.empty() ? services_.erase(entry) : std::next(entry);
        }
        return next;
    }

    // Starts the call's next hop on the multi handle and keeps the call among the active ones;
    // the outcome instead when it cannot start. The caller still holds the call then.
    std::optional<FetchOutcome> launch(std::unique_ptr<Transfer>& transfer, bool waited) {
        Transfer& t = *transfer;
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now());
        if (remaining.count() <= 0) {
            if (waited) return send_error(waited_too_long_text(t.request.timeout_ms));
            return send_error("Operation timed out after " + std::to_string(t.request.timeout_ms) + " milliseconds");
        }
        t.easy.reset(curl_easy_init());
        if (!t.easy) return client_error("could not create a transfer handle");
        t.hop = std::make_unique<Hop>();
        t.hop->handle = t.easy.get();
        t.hop->headers.body_limit = t.request.body_limit;
        t.error_buffer[0] = '\0';
        t.proxy = proxy_for(t.url, t.env);

        CURL* h = t.easy.get();
        CURLcode rc = CURLE_OK;
        const auto set = [&](auto option, auto value) {
            if (rc == CURLE_OK) rc = curl_easy_setopt(h, option, value);
        };
        set(CURLOPT_PRIVATE, static_cast<void*>(&t));
        set(CURLOPT_ERRORBUFFER, t.error_buffer);
        set(CURLOPT_URL, t.url.c_str());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_FRESH_CONNECT, 1L);
        set(CURLOPT_FORBID_REUSE, 1L);
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_HTTPHEADER, t.headers.get());
        set(CURLOPT_PROXY, t.proxy.c_str());
        set(CURLOPT_NOPROXY, "");  // the choice above already applied NO_PROXY
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        // No file or folder of the system's: the roots come from install_roots alone.
        set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
        set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
        set(CURLOPT_SSL_CTX_FUNCTION, &install_roots);
        set(CURLOPT_SSL_CTX_DATA, const_cast<RootStore*>(t.roots.get()));
        set(CURLOPT_HEADERFUNCTION, &on_header);
        set(CURLOPT_HEADERDATA, t.hop.get());
        set(CURLOPT_WRITEFUNCTION, &on_body);
        set(CURLOPT_WRITEDATA, t.hop.get());
        if (rc != CURLE_OK) return client_error(curl_easy_strerror(rc));
        active_.reserve(active_.size() + 1);  // so that the emplace below cannot throw
        if (const CURLMcode mc = curl_multi_add_handle(multi_.get(), h); mc != CURLM_OK) {
            return client_error(curl_multi_strerror(mc));
        }
        active_.emplace(&t, std::move(transfer));
        return std::nullopt;
    }

    // One hop has ended: the next hop of a redirect, or the call's outcome.
    void finish_hop(Transfer* key, CURLcode rc) {
        const auto found = active_.find(key);
        if (found == active_.end()) return;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        active_.erase(found);
        Transfer& t = *transfer;
        curl_multi_remove_handle(multi_.get(), t.easy.get());
        Hop& hop = *t.hop;

        if (hop.headers.redirect) {
            if (t.redirects >= kMaxRedirects) {
                return end(std::move(transfer),
                           send_error(std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)) + ": more than " +
                                      std::to_string(kMaxRedirects) + " redirects"));
            }
            auto next = resolve_location(t.url, *hop.headers.location);
            if (!next.ok()) return end(std::move(transfer), send_error(std::move(next).error().message));
            t.url = std::move(next).value();
            ++t.redirects;
            t.easy.reset();
            // The service's connection passes to the next hop.
            if (auto failure = launch(transfer, false)) end(std::move(transfer), std::move(*failure));
            return;
        }
        end(std::move(transfer), outcome_of(hop, rc, t.error_buffer, t.request.body_limit));
    }

    static FetchOutcome outcome_of(Hop& hop, CURLcode rc, const char* error_buffer, std::size_t body_limit) {
        const bool too_large = hop.too_large || hop.headers.too_large;
        const std::string error = hop.headers.conflicting_length ? conflicting_length_text()
                                  : too_large                    ? body_limit_text(body_limit)
                                  : hop.out_of_memory            ? std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY))
                                                                 : describe(rc, error_buffer);
        if (!hop.headers.final_headers) {
            if (rc == CURLE_OK) return send_error("the server sent no response headers");
            // libcurl reports a header line past its 100 KB limit as running out of memory.
            if (rc == CURLE_OUT_OF_MEMORY && !hop.out_of_memory) {
                return send_error("a response header line is longer than the 100 KB that can be read");
            }
            return send_error(error);
        }
        HttpReply reply;
        reply.status = static_cast<std::uint16_t>(hop.headers.status);
        reply.content_type = std::move(hop.headers.content_type);
        reply.body = std::move(hop.body);
        if (rc != CURLE_OK || hop.out_of_memory || too_large || hop.headers.conflicting_length) {
            reply.read_error = error;
            reply.body.clear();
            reply.body.shrink_to_fit();
        }
        return reply;
    }

    void run() {
        for (;;) {
            if (exiting_.load()) park();
            try {
                step();
            } catch (const std::exception&) {
                // Only running out of memory throws in here; the loop must go on for the other calls.
            }
        }
    }

    // At exit, the TLS library's own clean-up runs after this: the loop must be out of
    // every libcurl call by then and stay out.
    static void stop_at_exit() {
        Error ignored;
        TransferLoop* loop = instance(ignored);
        if (loop == nullptr) return;
        std::unique_lock lock(loop->park_mutex_);
        loop->exiting_ = true;
        curl_multi_wakeup(loop->multi_.get());
        loop->parked_changed_.wait_for(lock, std::chrono::seconds(2), [loop] { return loop->parked_; });
    }

    [[noreturn]] void park() {
        std::unique_lock lock(park_mutex_);
        parked_ = true;
        parked_changed_.notify_all();
        for (;;) parked_changed_.wait(lock);
    }

    void step() {
        std::vector<std::unique_ptr<Transfer>> arrived;
        {
            std::lock_guard lock(mutex_);
            arrived.swap(incoming_);
        }
        for (auto& transfer : arrived) admit(transfer);

        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            void* key = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &key);
            finish_hop(static_cast<Transfer*>(key), message->data.result);
        }

        const auto now = Clock::now();
        const auto next_expiry = expire_waiting(now);
        long wait_ms = active_.empty() && services_.empty() ? kIdlePollMs : kBusyPollMs;
        long curl_ms = -1;
        curl_multi_timeout(multi_.get(), &curl_ms);
        if (curl_ms >= 0) wait_ms = std::min(wait_ms, curl_ms);
        if (next_expiry != Clock::time_point::max()) {
            const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(next_expiry - now).count() + 1;
            wait_ms = std::min<long>(wait_ms, std::max<long>(0, static_cast<long>(until)));
        }
        curl_multi_poll(multi_.get(), nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }

    std::unique_ptr<CURLM, MultiDeleter> multi_;
    AnswerThread answers_;
    std::atomic<bool> exiting_ = false;
    std::mutex park_mutex_;
    std::condition_variable parked_changed_;
    bool parked_ = false;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    // Transfer-thread state below.
    std::map<std::string, Service> services_;
    std::unordered_map<Transfer*, std::unique_ptr<Transfer>> active_;
};

}  // namespace

std::optional<Error> answer_later(std::function<void()> task) {
    Error failure;
    TransferLoop* loop = TransferLoop::instance(failure);
    if (loop == nullptr) return failure;
    loop->answer(std::move(task));
    return std::nullopt;
}

std::optional<Error> fetch_async(Request request, const Settings& settings, ProxyEnvironment env, FetchDone done) {
    Error failure;
    TransferLoop* loop = TransferLoop::instance(failure);
    if (loop == nullptr) return failure;

    auto transfer = std::make_unique<Transfer>();
    transfer->done = std::move(done);
    const auto fail = [&](FetchOutcome outcome) {
        loop->answer([done = std::move(transfer->done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
        return std::nullopt;
    };
    {
        // The public bundle is parsed once, and only when it is the one in use.
        const auto builtin = []() -> const Result<std::shared_ptr<const RootStore>>& {
            static const auto roots = load_roots(builtin_ca_bundle());
            return roots;
        };
        const auto loaded = settings.ca_pem ? load_roots(*settings.ca_pem) : builtin();
        if (!loaded.ok()) return fail(client_error(loaded.error().message));
        transfer->roots = loaded.value();
    }
    {
        const std::string accept = "Accept: " + request.accept;
        transfer->headers.reset(curl_slist_append(nullptr, accept.c_str()));
        if (transfer->headers && request.extra_header) {
            curl_slist* grown = curl_slist_append(transfer->headers.get(), request.extra_header->c_str());
            if (grown == nullptr) transfer->headers.reset();
        }
        if (!transfer->headers) return fail(client_error(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    }
    transfer->deadline = request.queued + std::chrono::milliseconds(request.timeout_ms);
    transfer->url = normalize_address(request.url);
    transfer->request = std::move(request);
    transfer->env = std::move(env);
    loop->submit(std::move(transfer));
    return std::nullopt;
}

FetchOutcome fetch(const Request& request, const Settings& settings, const ProxyEnvironment& env) {
    std::promise<FetchOutcome> promise;
    auto future = promise.get_future();
    if (auto failure = fetch_async(request, settings, env,
                                   [&promise](FetchOutcome outcome) { promise.set_value(std::move(outcome)); })) {
        return client_error(std::move(failure->message));
    }
    return future.get();
}

}  // namespace frerin::relay::detail
