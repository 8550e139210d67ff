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
// the terminal draws with.
class Worker {
  public:
    static Worker& shared() {
        // Never destroyed: the thread may still wait on it while the program's statics go.
        static Worker* worker = new Worker;
        return *worker;
    }

    void submit(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++pending_;
            jobs_.push_back(std::move(job));
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        wake_.notify_one();
    }

    // Called on the main thread by the answer a job posts.
    void answered() {
        std::lock_guard<std::mutex> guard(lock_);
        --pending_;
    }

    bool idle() {
        std::lock_guard<std::mutex> guard(lock_);
        return pending_ == 0;
    }

  private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    int pending_ = 0;  // submitted and not yet answered on the main thread
    bool started_ = false;
};

void answerOnMain(ImageDecoded done, std::shared_ptr<Image> image, std::string error) {
    RunLoop::main().post([done = std::move(done), image = std::move(image), error = std::move(error)] {
        Worker::shared().answered();
        done(image, error);
    });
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
    Worker::shared().submit([bytes = std::move(bytes), done = std::move(done)]() mutable {
        std::string error;
        std::shared_ptr<Image> image = Image::fromData(bytes, &error);
        answerOnMain(std::move(done), std::move(image), std::move(error));
    });
}

void decodeImageFileLater(std::filesystem::path file, ImageDecoded done) {
    Worker::shared().submit([file = std::move(file), done = std::move(done)]() mutable {
        std::string error;
        std::shared_ptr<Image> image = Image::fromFile(file, &error);
        answerOnMain(std::move(done), std::move(image), std::move(error));
    });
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

void finishImageDecoding() {
    while (!Worker::shared().idle()) RunLoop::main().runUntil([] { return Worker::shared().idle(); }, 100);
}

}  // namespace platform
