#include "platform/graphics/ImageDecoding.h"

#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/graphics/Image.h"

namespace platform {

namespace {

// One worker: decodes are bounded, and one at a time keeps a burst of pictures from taking the cores
// the terminal draws with. Its thread is joined when decoding stops (the program's end, or a start-up
// that ends): the work not yet answered is dropped then, so no answer reaches what is being taken down.
class Worker {
  public:
    // The decode and the answer it gives, to run on the main run loop.
    using Job = std::function<std::function<void()>()>;

    static Worker& shared() {
        static Worker worker;
        return worker;
    }
    ~Worker() { stop(); }

    void submit(Job job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++pending_;
            jobs_.push_back({generation_, std::move(job)});
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_one();
    }

    bool idle() {
        std::lock_guard<std::mutex> guard(lock_);
        return pending_ == 0;
    }

    // Drops what is queued and what has not been answered yet, and joins the thread once the decode it
    // runs has ended (each is bounded in time). Decoding starts again with the next submit.
    void stop() {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(lock_);
            stopping_ = true;
            jobs_.clear();
            pending_ = 0;
            ++generation_;
            thread = std::move(thread_);
        }
        wake_.notify_all();
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = false;
    }

  private:
    struct Queued {
        uint64_t generation;
        Job job;
    };

    void run() {
        for (;;) {
            Queued next;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                next = std::move(jobs_.front());
                jobs_.pop_front();
            }
            std::function<void()> answer = next.job();
            std::lock_guard<std::mutex> guard(lock_);
            if (next.generation != generation_) continue;  // dropped by a stop meanwhile
            RunLoop::main().post([this, generation = next.generation, answer = std::move(answer)] {
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    if (generation != generation_) return;
                    --pending_;
                }
                answer();
            });
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Queued> jobs_;
    std::thread thread_;
    int pending_ = 0;  // submitted and not yet answered on the main thread
    uint64_t generation_ = 0;  // counts the stops; work of an earlier one is dropped
    bool stopping_ = false;
};

Worker::Job decodeJob(std::function<std::shared_ptr<Image>(std::string*)> decode, ImageDecoded done) {
    return [decode = std::move(decode), done = std::move(done)]() mutable -> std::function<void()> {
        std::string error;
        std::shared_ptr<Image> image = decode(&error);
        return [done = std::move(done), image = std::move(image), error = std::move(error)] { done(image, error); };
    };
}

// The pictures of cells by the digest of their bytes, the most recently asked for last: decoded ones
// with their image, refused ones (no image) so that they are neither decoded nor logged again, pending
// ones with whoever waits for them. Decoded pixels are bounded in all; the oldest go first.
struct PictureEntry {
    bool decoded = false;
    std::shared_ptr<Image> image;
    std::vector<std::function<void()>> redraws;
    std::list<size_t>::iterator place;
};

constexpr size_t kRememberedPictures = 4096;
constexpr int64_t kRememberedPixels = int64_t{32} << 20;

struct Pictures {
    std::unordered_map<size_t, PictureEntry> entries;
    std::list<size_t> order;
    int64_t pixels = 0;
};

Pictures& pictures() {
    static Pictures all;
    return all;
}

int64_t pixelsOf(const std::shared_ptr<Image>& image) {
    return image ? int64_t{image->pixelWidth()} * image->pixelHeight() : 0;
}

void trimPictures(Pictures& all) {
    for (auto it = all.order.begin();
         it != all.order.end() && (all.order.size() > kRememberedPictures || all.pixels > kRememberedPixels);) {
        auto entry = all.entries.find(*it);
        if (entry != all.entries.end() && !entry->second.decoded) {  // still waited for
            ++it;
            continue;
        }
        if (entry != all.entries.end()) {
            all.pixels -= pixelsOf(entry->second.image);
            all.entries.erase(entry);
        }
        it = all.order.erase(it);
    }
}

size_t digest(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes) ^ (bytes.size() * 0x9E3779B97F4A7C15ull);
}

}  // namespace

void decodeImageLater(std::string bytes, ImageDecoded done) {
    Worker::shared().submit(decodeJob(
        [bytes = std::move(bytes)](std::string* error) { return Image::fromData(bytes, error); }, std::move(done)));
}

void decodeImageFileLater(std::filesystem::path file, ImageDecoded done) {
    Worker::shared().submit(decodeJob(
        [file = std::move(file)](std::string* error) { return Image::fromFile(file, error); }, std::move(done)));
}

Picture pictureFromBytes(std::string_view bytes, std::function<void()> redraw) {
    Pictures& all = pictures();
    const size_t key = digest(bytes);
    if (auto it = all.entries.find(key); it != all.entries.end()) {
        PictureEntry& entry = it->second;
        all.order.splice(all.order.end(), all.order, entry.place);
        if (entry.decoded) return {true, entry.image};
        if (redraw) entry.redraws.push_back(std::move(redraw));
        return {};
    }
    PictureEntry& entry = all.entries[key];
    entry.place = all.order.insert(all.order.end(), key);
    if (redraw) entry.redraws.push_back(std::move(redraw));
    decodeImageLater(std::string(bytes), [key](std::shared_ptr<Image> image, const std::string& error) {
        Pictures& all = pictures();
        auto it = all.entries.find(key);
        if (it == all.entries.end()) return;
        if (!image) HXLOG_AS("Image", nullptr, "picture not shown: {}", error);
        it->second.decoded = true;
        it->second.image = image;
        all.pixels += pixelsOf(image);
        auto redraws = std::move(it->second.redraws);
        it->second.redraws.clear();
        trimPictures(all);
        for (auto& r : redraws) r();
    });
    return {};
}

void stopImageDecoding() {
    Worker::shared().stop();
    // Pictures whose decoding was dropped are decoded again when next asked for.
    Pictures& all = pictures();
    for (auto it = all.entries.begin(); it != all.entries.end();) {
        if (it->second.decoded) {
            ++it;
            continue;
        }
        all.order.erase(it->second.place);
        it = all.entries.erase(it);
    }
}

void finishImageDecoding() {
    while (!Worker::shared().idle()) RunLoop::main().runUntil([] { return Worker::shared().idle(); }, 100);
}

}  // namespace platform
